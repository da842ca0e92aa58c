#!/usr/bin/env bash
# The window's live update of two builds side by side: one round of each benchmark binary in
# turn, several rounds, so that a busy machine slows both alike; prints each benchmark's
# median over the rounds and the ratio. Not part of the test suite.
#
#   bench/live_update_vs.sh OTHER_BINARY [BUILD_DIR]    (OTHER_BINARY: a copy of another
#                                                        build's bench/vantrel_bench_window)
#   LIVE_BENCH_ROUNDS=5 LIVE_BENCH_FILTER='BM_PressureTyping' bench/live_update_vs.sh ...
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
other=${1:?usage: live_update_vs.sh OTHER_BINARY [BUILD_DIR]}
build=$(cd "${2:-$here/../build}" && pwd)
this=$build/bench/vantrel_bench_window
[ -x "$this" ] || { echo "no $this: build first" >&2; exit 2; }
rounds=${LIVE_BENCH_ROUNDS:-5}
filter=${LIVE_BENCH_FILTER:-BM_PressureTyping|BM_PressureKeyRelease/}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export QT_QPA_PLATFORM=offscreen
for ((k = 0; k < rounds; k++)); do
    for side in other this; do
        bin=$other
        [ "$side" = this ] && bin=$this
        "$bin" --benchmark_filter="$filter" --benchmark_format=json 2>/dev/null \
            >"$out/$side.$k.json"
    done
done
/usr/bin/python3 - "$out" "$rounds" <<'PY'
import json, statistics, sys
out, rounds = sys.argv[1], int(sys.argv[2])
times = {}
for side in ("other", "this"):
    for k in range(rounds):
        for b in json.load(open(f"{out}/{side}.{k}.json"))["benchmarks"]:
            times.setdefault(b["name"], {}).setdefault(side, []).append(b["real_time"])
print(f"{'benchmark':36} {'other ms':>9} {'this ms':>9} {'ratio':>6}   ({rounds} rounds, medians)")
for name, t in times.items():
    a, b = statistics.median(t["other"]), statistics.median(t["this"])
    print(f"{name:36} {a:9.2f} {b:9.2f} {a / b:6.2f}")
PY
