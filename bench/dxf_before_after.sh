#!/usr/bin/env bash
# Two builds side by side: bench/dxf_vs_ezdxf.sh run on each in turn, ROUNDS times, on the
# 64 MB file of 2.5 million pieces (DXF_BENCH_POLYLINES=24500 unless set), ezdxf in the first
# round only. Prints every run's table, then per build the median and the range of the import's
# ratios to the read-plus-write limits and the after/before ratio of the medians. The machine
# is shared: turns alternate so that a busy spell falls on both builds alike.
#
#   bench/dxf_before_after.sh BEFORE_BUILD AFTER_BUILD [ROUNDS]      (default 5)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
before=$1 after=$2 rounds=${3:-5}
export DXF_BENCH_POLYLINES=${DXF_BENCH_POLYLINES:-24500}
log=$(mktemp)
trap 'rm -f "$log"' EXIT

for round in $(seq 1 "$rounds"); do
    for side in before after; do
        build=$before
        [ "$side" = after ] && build=$after
        ez=0
        [ "$round" = 1 ] && ez=1
        echo "== round $round, $side ($build)"
        DXF_BENCH_EZDXF=$ez "$here/dxf_vs_ezdxf.sh" "$build" | tee "$log.out"
        # side ours_mem limit_mem ours_disk limit_disk limit_sync ezdxf
        awk -v side="$side" '
            /project file in memory/ {m = $(NF-2)}
            /project file on disk/ {d = $(NF-2)}
            /many bytes, in memory/ {lm = $(NF-1)}
            /many bytes, on disk, synced/ {ls = $(NF-1); next}
            /many bytes, on disk/ {ld = $(NF-1)}
            /ezdxf readfile/ {ez = $(NF-2)}
            END {print side, m, lm, d, ld, ls, (ez == "" ? "-" : ez)}' "$log.out" >>"$log"
    done
done
rm -f "$log.out"

echo
echo "== $rounds rounds: median (min-max)"
python3 - "$log" <<'PY'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1])]
def col(side, f):
    return [f(*map(float, r[1:6])) for r in rows if r[0] == side]
measures = [
    ("import, in memory (s)", lambda m, lm, d, ld, ls: m),
    ("import, on disk (s)", lambda m, lm, d, ld, ls: d),
    ("ours / limit, in memory", lambda m, lm, d, ld, ls: m / lm),
    ("ours / limit, on disk", lambda m, lm, d, ld, ls: d / ld),
    ("ours / synced limit, on disk", lambda m, lm, d, ld, ls: d / ls),
]
med = {}
for name, f in measures:
    cells = []
    for side in ("before", "after"):
        v = col(side, f)
        med[side] = statistics.median(v)
        cells.append("%s %.2f (%.2f-%.2f)" % (side, med[side], min(v), max(v)))
    print("%-30s %-26s %-26s after/before %.2f" % (name, cells[0], cells[1], med["after"] / med["before"]))
for r in rows:
    if r[6] != "-":
        print("ezdxf / ours in memory, %s: %.1fx" % (r[0], float(r[6]) / float(r[1])))
PY
