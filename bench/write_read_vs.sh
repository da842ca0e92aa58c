#!/usr/bin/env bash
# The project file's write + read (BM_WriteAndReadTypedProject/10000, the CLI's typed model, and
# BM_WriteAndReadProject/10000, the window's records) of two builds, interleaved so that a busy
# machine slows both alike; prints each build's median over the rounds. Not part of the tests.
#
#   bench/write_read_vs.sh BEFORE_BUILD_DIR [BUILD_DIR] [ROUNDS]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
before=$(cd "$1" && pwd)
after=$(cd "${2:-$here/../build}" && pwd)
rounds=${3:-5}
filter='BM_WriteAndRead(Typed)?Project/10000'
for b in "$before" "$after"; do
    [ -x "$b/bench/vantrel_bench" ] || { echo "no $b/bench/vantrel_bench: build it first" >&2; exit 2; }
done

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for ((k = 0; k < rounds; k++)); do
    for side in before after; do
        dir=$before
        [ "$side" = after ] && dir=$after
        "$dir/bench/vantrel_bench" --benchmark_filter="$filter" --benchmark_format=csv \
            2>/dev/null | grep '^"BM_' >>"$out/$side.csv"
    done
done
# Real time in ms, the median of the rounds per benchmark and build.
for name in BM_WriteAndReadTypedProject/10000/real_time BM_WriteAndReadProject/10000; do
    line="$name:"
    for side in before after; do
        m=$(grep "^\"$name\"," "$out/$side.csv" | cut -d, -f3 | sort -n |
            awk '{a[NR] = $1} END {printf "%.1f", NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}')
        line+=" $side $m ms"
    done
    echo "$line"
done
