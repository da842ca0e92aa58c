#!/usr/bin/env bash
# Start-up time of the window: from launch to a mapped top-level window (the constructor has
# computed the fluid properties by then), under a private X server.
#   bench/startup.sh [PATH/TO/vantrel] [RUNS]     (default build/app/vantrel, 5 runs)
# Prints each run and the median in seconds. Needs xvfb-run and xdotool.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program="$(realpath "${1:-$root/build/app/vantrel}")"
runs="${2:-5}"
for tool in xvfb-run xdotool; do
    command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done
if [ -z "${VANTREL_STARTUP_INNER:-}" ]; then
    VANTREL_STARTUP_INNER=1 exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$program" "$runs"
fi
export VANTREL_RESOURCE_DIR="${VANTREL_RESOURCE_DIR:-$root/resources}"
unset QT_QPA_PLATFORM
# One unmeasured launch fills the page cache, as on a desktop where the program ran before.
times=()
for k in $(seq 0 "$runs"); do
    start=$(date +%s.%N)
    "$program" >/dev/null 2>&1 &
    pid=$!
    until xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1; do
        kill -0 "$pid" 2>/dev/null || { echo "the program ended before showing a window" >&2; exit 1; }
        sleep 0.005
    done
    end=$(date +%s.%N)
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    [ "$k" = 0 ] && continue
    t=$(echo "$end - $start" | bc -l)
    printf 'run %d: %.3f s\n' "$k" "$t"
    times+=("$t")
done
median=$(printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}')
printf 'start-up to mapped window, median of %d: %.3f s\n' "$runs" "$median"
# The floor under that figure: CoolProp loading its fluid library for one computation, timed
# the same way through the command-line program beside the window's build.
cli="$(dirname "$program")/../cli/vantrel-cli"
if [ -x "$cli" ]; then
    loads=()
    for k in $(seq 1 "$runs"); do
        start=$(date +%s.%N)
        "$cli" props --fluid Water --pressure-kpa 101.325 --temperature-c 20 --material PVC >/dev/null
        end=$(date +%s.%N)
        loads+=("$(echo "$end - $start" | bc -l)")
    done
    load=$(printf '%s\n' "${loads[@]}" | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}')
    printf 'CoolProp load and one computation (vantrel-cli props), median of %d: %.3f s\n' "$runs" "$load"
fi
