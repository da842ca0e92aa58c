#!/usr/bin/env bash
# `vantrel-cli calc` of a 10 000-segment project as a whole process, against the same job in
# Python with the fluids library, side by side in one run (medians, both formats, with the
# part that is CoolProp's load); then calc's peak memory at 10 000, 50 000
# and 100 000 segments. Not part of the test suite.
#
#   bench/calc_vs_fluids.sh [BUILD_DIR]        (default: build; needs cli/vantrel-cli in it)
#   CALC_BENCH_ALSO=/path/to/vantrel-cli bench/calc_vs_fluids.sh   (a second build alongside)
#
# Needs Debian's python3-fluids and GNU time. Files go to $CALC_BENCH_DIR (default
# /tmp/vantrel-calc-bench), never into the checkout.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
cli=$build/cli/vantrel-cli
work=${CALC_BENCH_DIR:-/tmp/vantrel-calc-bench}
py=/usr/bin/python3  # Debian's, where python3-fluids lives
# Another build of vantrel-cli timed in the same runs (another CoolProp build, say).
also=${CALC_BENCH_ALSO:-}
[ -x "$cli" ] || { echo "no $cli: build first" >&2; exit 2; }
"$py" -c 'import fluids' 2>/dev/null || { echo "needs python3-fluids" >&2; exit 2; }
mkdir -p "$work"
for n in 10000 50000 100000; do
    [ -s "$work/in$n.nwk" ] || "$py" "$here/calc_bench_gen.py" "$work/in$n.nwk" "$n"
    # The file as the program writes it: every segment with its results (4.4 MB at 10 000).
    [ -s "$work/p$n.nwk" ] || "$cli" calc "$work/in$n.nwk" --format csv --write "$work/p$n.nwk" >/dev/null
done
p=$work/p10000.nwk

runs=${CALC_BENCH_RUNS:-9}
# Median of the wall-clock times (ms) of the commands, one run of each in turn so that a busy
# machine slows them alike. Prints one median per command. The clock is bash's own, in
# microseconds: a `date` process to read it would add its start (1-3 ms here) to every run of
# either side.
medians() {
    local -a cmds=("$@") t
    local k i t0 t1
    for ((k = 0; k < runs; k++)); do
        for i in "${!cmds[@]}"; do
            t0=${EPOCHREALTIME/[^0-9]/}
            eval "${cmds[$i]}" >/dev/null
            t1=${EPOCHREALTIME/[^0-9]/}
            t[$i]+="$((t1 - t0)) "
        done
    done
    for i in "${!cmds[@]}"; do
        tr ' ' '\n' <<<"${t[$i]}" | grep . | sort -n |
            awk '{a[NR] = $1} END {printf "%.1f\n", (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2) / 1000}'
    done
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.1f", b / a}'; }

echo "10 000 segments, $(( $(stat -c %s "$p") / 1000 )) kB; medians of $runs whole-process runs, interleaved"
mapfile -t m < <(medians \
    "'$cli' calc '$p' --format table" "'$py' '$here/calc_fluids.py' '$p' table" \
    "'$cli' calc '$p' --format json" "'$py' '$here/calc_fluids.py' '$p' json" \
    "'$cli' calc '$p' --format csv" \
    "'$cli' props --fluid Water --pressure-kpa 101.325 --temperature-c 20" \
    "'$cli' props --fluid R32 --pressure-kpa 101.325 --temperature-c 20" \
    ${also:+"'$also' calc '$p' --format table" "'$also' calc '$p' --format json"} \
    ${also:+"'$also' props --fluid Water --pressure-kpa 101.325 --temperature-c 20"} \
    ${also:+"'$also' calc '$p' --format csv"})
printf 'table  vantrel-cli %7.1f ms   python+fluids %7.1f ms   ratio %sx\n' "${m[0]}" "${m[1]}" "$(ratio "${m[0]}" "${m[1]}")"
printf 'json   vantrel-cli %7.1f ms   python+fluids %7.1f ms   ratio %sx\n' "${m[2]}" "${m[3]}" "$(ratio "${m[2]}" "${m[3]}")"
# csv asks nothing of CoolProp; props does little else than load it.
printf 'csv    vantrel-cli %7.1f ms   (no fluid state: no CoolProp)\n' "${m[4]}"
# Water is built on its own; R32's viscosity model refers to R134a, so it loads the library.
printf 'props  vantrel-cli %7.1f ms   (Water: one fluid built from its piece of the library)\n' "${m[5]}"
printf 'props  vantrel-cli %7.1f ms   (R32: CoolProp loading its whole fluid library)\n' "${m[6]}"
if [ -n "$also" ]; then
    printf 'table  %s %7.1f ms   ratio %sx\n' "$also" "${m[7]}" "$(ratio "${m[7]}" "${m[1]}")"
    printf 'json   %s %7.1f ms   ratio %sx\n' "$also" "${m[8]}" "$(ratio "${m[8]}" "${m[3]}")"
    printf 'props  %s %7.1f ms   (Water)\n' "$also" "${m[9]}"
    printf 'csv    %s %7.1f ms\n' "$also" "${m[10]}"
fi
if [ -x /usr/bin/time ]; then
    for fmt in csv json; do
        line="calc --format $fmt, peak RSS:"
        prev=""
        for n in 10000 50000 100000; do
            /usr/bin/time -f "%M" -o "$work/rss" "$cli" calc "$work/p$n.nwk" --format "$fmt" >/dev/null
            kb=$(cat "$work/rss")
            line+=" $n segments $(( kb / 1000 )) MB"
            # Linear growth: the same memory per extra segment between each pair of sizes.
            [ -n "$prev" ] && line+=$(awk -v a="${prev#*:}" -v b="$kb" -v m="${prev%%:*}" -v n="$n" \
                'BEGIN{printf " (+%.2f kB/segment)", (b - a) / (n - m)}')
            line+=";"
            prev="$n:$kb"
        done
        echo "${line%;}"
    done
fi
