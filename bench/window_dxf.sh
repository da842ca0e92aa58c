#!/usr/bin/env bash
# The window's jobs on the big DXF drawing, two builds side by side in one run: each job of
# vantrel_bench_window_dxf (worker, import, import-editor, open, editor) alternately with each build, each
# in its own process, REPEAT times; prints every run and the median per job and build.
#
#   bench/window_dxf.sh BEFORE_BUILD AFTER_BUILD [REPEAT]
#
# The 64 MB file of 2.5 million pieces (dxf_bench_gen.py --polylines 24500) and its project
# file (written by AFTER's vantrel-cli import-dxf) go into $DXF_BENCH_DIR (default
# /tmp/vantrel-dxf-bench), never into the checkout. Not part of the test suite.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
before=$(cd "$1" && pwd)
after=$(cd "$2" && pwd)
repeat=${3:-3}
# Jobs left out, as "build.job" words: WINDOW_DXF_SKIP="before.editor" (that one passes 8 GB).
skip=" ${WINDOW_DXF_SKIP:-} "
work=${DXF_BENCH_DIR:-/tmp/vantrel-dxf-bench}
mkdir -p "$work"
dxf=$work/bench-24500.dxf
nwk=$work/bench-24500.nwk
[ -s "$dxf" ] || /usr/bin/python3 "$here/dxf_bench_gen.py" "$dxf" --polylines 24500
[ -s "$nwk" ] || "$after/cli/vantrel-cli" import-dxf "$dxf" "$nwk" >/dev/null

declare -A runs
for job in worker import import-editor open editor; do
    input=$dxf
    [ "$job" = open ] || [ "$job" = editor ] && input=$nwk
    for ((r = 1; r <= repeat; r++)); do
        for side in before after; do
            dir=$before
            [ "$side" = after ] && dir=$after
            [[ "$skip" == *" $side.$job "* ]] && continue
            # A build without the job passes it over.
            usage=$("$dir/bench/vantrel_bench_window_dxf" 2>&1 || true)
            [ "$job" = import-editor ] && [[ "$usage" != *import-editor* ]] && continue
            line=$(QT_QPA_PLATFORM=offscreen "$dir/bench/vantrel_bench_window_dxf" "$job" "$input")
            echo "$side $line"
            secs=$(echo "$line" | awk '{print $2}')
            peak=$(echo "$line" | sed -E 's/.*peak ([0-9]+) MB.*/\1/')
            runs[$job.$side]+="$secs $peak\n"
        done
    done
done

echo
echo "job            build   median s   median peak MB"
for job in worker import import-editor open editor; do
    for side in before after; do
        [ -n "${runs[$job.$side]:-}" ] || continue
        printf "%-14s %-7s " "$job" "$side"
        printf "${runs[$job.$side]}" | sort -n -k1 | awk '{s[NR]=$1} END {printf "%8.2f   ", s[int((NR+1)/2)]}'
        printf "${runs[$job.$side]}" | sort -n -k2 | awk '{p[NR]=$2} END {printf "%8d\n", p[int((NR+1)/2)]}'
    done
done
