#!/usr/bin/env bash
# Every vantrel-cli command on projects of 1 000, 10 000 and 100 000 segments (a chain with
# its drawing: a line per segment, a node circle and its label per node), and import-dxf on a
# DXF of as many lines: the median wall time and peak memory (max RSS) of three whole-process
# runs each, then how much each grew from one size to the next (linear: about 10x). Not part of
# the test suite.
#
#   bench/cli_scale.sh [BUILD_DIR] [SIZES...]     (default: build; 1000 10000 100000)
#
# Needs GNU time (/usr/bin/time). Files go to $SCALE_BENCH_DIR (default
# /tmp/vantrel-scale-bench), never into the checkout.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 10000 100000)
cli=$build/cli/vantrel-cli
work=${SCALE_BENCH_DIR:-/tmp/vantrel-scale-bench}
py=/usr/bin/python3
[ -x "$cli" ] || { echo "no $cli: build first" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs GNU time (apt-get install time)" >&2; exit 2; }
mkdir -p "$work"
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

for n in "${sizes[@]}"; do
    [ -s "$work/p$n.nwk" ] || "$py" "$here/scale_gen.py" "$work/p$n.nwk" "$n"
    [ -s "$work/d$n.dxf" ] || "$py" - "$work/d$n.dxf" "$n" <<'EOF'
import sys
n = int(sys.argv[2])
with open(sys.argv[1], "w") as f:
    f.write("0\nSECTION\n2\nENTITIES\n")
    for k in range(n):
        x, y = 10.0 * (k % 300), 10.0 * (k // 300)
        f.write(f"0\nLINE\n8\nPIPE\n10\n{x}\n20\n{y}\n11\n{x + 7.5}\n21\n{y + 2.5}\n")
    f.write("0\nENDSEC\n0\nEOF\n")
EOF
done

# "seconds KB" of one run; the command's own output is dropped, a failure stops the script.
measure() {
    /usr/bin/time -o "$work/time.txt" -f "%e %M" "$@" >/dev/null 2>&1 ||
        { echo "failed: $*" >&2; exit 1; }
    tail -1 "$work/time.txt"
}

# The median of three runs, time and memory each.
median3() {
    local runs=() k t m
    for k in 1 2 3; do runs+=("$(measure "$@")"); done
    t=$(printf '%s\n' "${runs[@]}" | awk '{print $1}' | sort -g | sed -n 2p)
    m=$(printf '%s\n' "${runs[@]}" | awk '{print $2}' | sort -g | sed -n 2p)
    echo "$t $((m / 1024))"
}

commands=("calc table" "calc json" "calc --write" "report" "render" "plot profile"
          "plot system" "import-dxf")
run() {
    local what=$1 n=$2 p=$work/p$2.nwk o=$work/out$2
    case $what in
        "calc table") median3 "$cli" calc "$p" ;;
        "calc json") median3 "$cli" calc "$p" --format json ;;
        "calc --write") median3 "$cli" calc "$p" --format csv --write "$o.nwk" ;;
        "report") median3 "$cli" report "$p" "$o.pdf" ;;
        "render") median3 "$cli" render "$p" "$o.png" ;;
        "plot profile") median3 "$cli" plot "$p" "$o.png" --kind profile ;;
        "plot system") median3 "$cli" plot "$p" "$o.svg" --kind system ;;
        "import-dxf") median3 "$cli" import-dxf "$work/d$n.dxf" "$o-dxf.nwk" ;;
    esac
}

declare -A result
printf '%-13s' "command"
for n in "${sizes[@]}"; do printf '%22s' "$n segments"; done
printf '   growth (time, memory)\n'
for what in "${commands[@]}"; do
    printf '%-13s' "$what"
    prev=""
    growth=""
    for n in "${sizes[@]}"; do
        r=$(run "$what" "$n")
        result[$what,$n]=$r
        read -r t m <<<"$r"
        printf '%13s s %5s MB' "$t" "$m"
        if [ -n "$prev" ]; then
            read -r pt pm <<<"$prev"
            growth+=$(awk -v a="$t" -v b="$pt" -v c="$m" -v d="$pm" \
                'BEGIN {printf " %.1fx/%.1fx", (b > 0 ? a / b : 0), (d > 0 ? c / d : 0)}')
        fi
        prev=$r
    done
    printf '  %s\n' "$growth"
done
