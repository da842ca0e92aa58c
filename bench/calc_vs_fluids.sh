#!/usr/bin/env bash
# `vantrel-cli calc` of a 10 000-segment project as a whole process, against the same job in
# Python with the fluids library, side by side in one run; then calc's peak memory at 10 000
# and 100 000 segments. Not part of the test suite.
#
#   bench/calc_vs_fluids.sh [BUILD_DIR]        (default: build; needs cli/vantrel-cli in it)
#
# Needs Debian's python3-fluids and GNU time. Files go to $CALC_BENCH_DIR (default
# /tmp/vantrel-calc-bench), never into the checkout.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
cli=$build/cli/vantrel-cli
work=${CALC_BENCH_DIR:-/tmp/vantrel-calc-bench}
py=/usr/bin/python3  # Debian's, where python3-fluids lives
[ -x "$cli" ] || { echo "no $cli: build first" >&2; exit 2; }
"$py" -c 'import fluids' 2>/dev/null || { echo "needs python3-fluids" >&2; exit 2; }
mkdir -p "$work"
for n in 10000 100000; do
    [ -s "$work/in$n.nwk" ] || "$py" "$here/calc_bench_gen.py" "$work/in$n.nwk" "$n"
    # The file as the program writes it: every segment with its results (4.4 MB at 10 000).
    [ -s "$work/p$n.nwk" ] || "$cli" calc "$work/in$n.nwk" --format csv --write "$work/p$n.nwk" >/dev/null
done
p=$work/p10000.nwk

# Best of seven wall-clock runs, in seconds.
best() {
    local b=""
    for _ in 1 2 3 4 5 6 7; do
        local t0 t1 d
        t0=$(date +%s.%N); "$@" >/dev/null; t1=$(date +%s.%N)
        d=$(awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.4f", b - a}')
        if [ -z "$b" ] || awk -v a="$d" -v b="$b" 'BEGIN{exit !(a<b)}'; then b=$d; fi
    done
    echo "$b"
}
echo "10 000 segments, $(( $(stat -c %s "$p") / 1000 )) kB, best of 7 whole-process runs"
for fmt in table json; do
    ours=$(best "$cli" calc "$p" --format "$fmt")
    theirs=$(best "$py" "$here/calc_fluids.py" "$p" "$fmt")
    awk -v f="$fmt" -v a="$ours" -v b="$theirs" \
        'BEGIN{printf "%-6s vantrel-cli %7.1f ms   python+fluids %7.1f ms   ratio %.1fx\n", f, a*1000, b*1000, b/a}'
done
if [ -x /usr/bin/time ]; then
    for n in 10000 100000; do
        /usr/bin/time -f "%M" -o "$work/rss" "$cli" calc "$work/p$n.nwk" --format json >/dev/null
        echo "calc --format json, $n segments: peak RSS $(( $(cat "$work/rss") / 1000 )) MB"
    done
fi
