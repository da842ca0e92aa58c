#!/usr/bin/env bash
# The first fluid state of a process: the fast path (one library fluid built on its own) against
# the program's whole-library load and CoolProp's own, each in fresh processes, interleaved, in
# one run; medians and ratios. The three must give the same values. Not part of the tests.
#
#   bench/coolprop_first_call.sh [BUILD_DIR]     (default: build)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
bin=$build/bench/vantrel_bench_coolprop_first
[ -x "$bin" ] || { echo "no $bin: build first" >&2; exit 2; }
runs=${COOLPROP_BENCH_RUNS:-11}
modes=(fast library coolprop)
declare -A ready first values
for ((k = 0; k < runs; k++)); do
    for m in "${modes[@]}"; do
        read -r r c v <<<"$("$bin" "$m" | awk '{print $1, $2, $3 "/" $4 "/" $5 "/" $6}')"
        ready[$m]+="$r "
        first[$m]+="$c "
        values[$m]=$v
    done
done
median() {
    tr ' ' '\n' | grep . | sort -g |
        awk '{a[NR] = $1} END {printf "%.1f", NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'
}
sum_median() {  # medians of ready + first computation, run by run
    paste -d+ <(tr ' ' '\n' <<<"${ready[$1]}" | grep .) <(tr ' ' '\n' <<<"${first[$1]}" | grep .) |
        bc | tr '\n' ' ' | median
}
echo "Water at 20 °C, 1 atm: density, viscosity, phase, vapour pressure; medians of $runs runs"
declare -A total
for m in "${modes[@]}"; do
    total[$m]=$(sum_median "$m")
    printf '%-9s ready %7.1f ms   first computation %6.1f ms   together %7.1f ms\n' "$m" \
        "$(median <<<"${ready[$m]}")" "$(median <<<"${first[$m]}")" "${total[$m]}"
done
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.1f", b / a}'; }
echo "the whole-library load takes $(ratio "${total[fast]}" "${total[library]}")x the fast path" \
    "(CoolProp's own load: $(ratio "${total[fast]}" "${total[coolprop]}")x)"
if [[ ${values[fast]} == "${values[library]}" && ${values[fast]} == "${values[coolprop]}" ]]; then
    echo "same values: ${values[fast]}"
else
    echo "VALUES DIFFER: fast ${values[fast]} library ${values[library]} coolprop ${values[coolprop]}"
    exit 1
fi
