#!/usr/bin/env bash
# DXF import speed: vantrel-cli import-dxf against python3-ezdxf reading and flattening the
# same file, side by side in one run. Not part of the test suite.
#
#   bench/dxf_vs_ezdxf.sh [BUILD_DIR]        (default: build; needs cli/vantrel-cli in it)
#
# The 60 MB file (200 000 LINEs, 20 000 LWPOLYLINEs with bulges; DXF_BENCH_POLYLINES=24500
# gives the 64 MB file of 2.5 million pieces) is written at run time into $DXF_BENCH_DIR
# (default /tmp/vantrel-dxf-bench), never into the checkout. Our import is timed writing its
# project file to memory (/dev/shm) and to disk, best of three; ezdxf once. The limit beside it
# is reading the DXF file plus writing a file of the project file's size in 4 MB blocks, timed
# the same way on the same target: the import's ratio to it is what the import adds. The import
# syncs its file to the disk before renaming it over the target (a crash then leaves the old
# file or the new one, never a torn one); the synced limit does that too.
# DXF_BENCH_EZDXF=0 leaves ezdxf out (it takes a minute), for repeated runs.
# Needs Debian's python3-ezdxf (apt-get install python3-ezdxf) and GNU time.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
cli=$build/cli/vantrel-cli
work=${DXF_BENCH_DIR:-/tmp/vantrel-dxf-bench}
py=/usr/bin/python3  # Debian's, where python3-ezdxf lives
[ -x "$cli" ] || { echo "no $cli: build first" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs GNU time (apt-get install time)" >&2; exit 2; }
"$py" -c 'import ezdxf' 2>/dev/null || { echo "needs python3-ezdxf" >&2; exit 2; }

mkdir -p "$work"
polylines=${DXF_BENCH_POLYLINES:-20000}
dxf=$work/bench-$polylines.dxf
[ -s "$dxf" ] || "$py" "$here/dxf_bench_gen.py" "$dxf" --polylines "$polylines"
scratch=$(mktemp -d "$work/run.XXXXXX")
mem=$scratch
[ -d /dev/shm ] && [ -w /dev/shm ] && mem=$(mktemp -d /dev/shm/vantrel-dxf-bench.XXXXXX)
trap 'rm -rf "$scratch"; [ "$mem" != "$scratch" ] && rm -rf "$mem"' EXIT

# Prints "seconds max_rss_kb" of one run; the command's stdout goes to $scratch/last.out.
timed() {
    /usr/bin/time -f "%e %M" -o "$scratch/last.time" "$@" >"$scratch/last.out"
    cat "$scratch/last.time"
}

best_of_three() {
    local best="" line
    for _ in 1 2 3; do
        line=$(timed "$@")
        if [ -z "$best" ] || awk -v a="${line%% *}" -v b="${best%% *}" 'BEGIN{exit !(a<b)}'; then
            best=$line
        fi
    done
    echo "$best"
}

size_mb=$(( $(stat -c %s "$dxf") / 1000000 ))
echo "input: $dxf ($size_mb MB)"
ours_mem=$(best_of_three "$cli" import-dxf "$dxf" "$mem/out.nwk")
pieces=$(grep -o '[0-9]*' "$scratch/last.out" | head -1)
out_mb=$(( $(stat -c %s "$mem/out.nwk") / 1000000 ))
out_bytes=$(stat -c %s "$mem/out.nwk")
# Read the input, write out_bytes bytes: the least any import of this file to this target costs.
limit='import os, sys
with open(sys.argv[1], "rb") as f:
    while f.read(1 << 22):
        pass
block = bytes(1 << 22)
left = int(sys.argv[3])
with open(sys.argv[2], "wb") as f:
    while left > 0:
        left -= f.write(block[:min(left, len(block))])
    if len(sys.argv) > 4:
        f.flush()
        os.fsync(f.fileno())'
limit_mem=$(best_of_three "$py" -c "$limit" "$dxf" "$mem/limit.bin" "$out_bytes")
rm -f "$mem/limit.bin"
ours_disk=$(best_of_three "$cli" import-dxf "$dxf" "$scratch/out.nwk")
limit_disk=$(best_of_three "$py" -c "$limit" "$dxf" "$scratch/limit.bin" "$out_bytes")
rm -f "$scratch/limit.bin"
limit_sync=$(best_of_three "$py" -c "$limit" "$dxf" "$scratch/limit.bin" "$out_bytes" sync)
rm -f "$scratch/limit.bin"
if [ "${DXF_BENCH_EZDXF:-1}" != 0 ]; then
    ezdxf=$(timed "$py" "$here/dxf_ezdxf_flatten.py" "$dxf" 1.5)
    ez_pieces=$(cat "$scratch/last.out")
fi

printf '%-46s %9s %10s %10s\n' "" "seconds" "max RSS MB" "pieces"
row() { printf '%-46s %9s %10s %10s\n' "$1" "${2%% *}" "$(( ${2##* } / 1000 ))" "$3"; }
row "vantrel-cli import-dxf, project file in memory" "$ours_mem" "$pieces"
row "vantrel-cli import-dxf, project file on disk" "$ours_disk" "$pieces"
row "read DXF + write that many bytes, in memory" "$limit_mem" ""
row "read DXF + write that many bytes, on disk" "$limit_disk" ""
row "read DXF + write that many bytes, on disk, synced" "$limit_sync" ""
[ -n "${ezdxf:-}" ] && row "python3-ezdxf readfile + flattening" "$ezdxf" "$ez_pieces"
echo "project file: $out_mb MB"
ratio() { awk -v a="${1%% *}" -v b="${2%% *}" 'BEGIN{printf "%.2f", a / b}'; }
echo "ours / read+write limit: $(ratio "$ours_mem" "$limit_mem")x in memory," \
  "$(ratio "$ours_disk" "$limit_disk")x on disk (goal: at most 1.5x)," \
  "$(ratio "$ours_disk" "$limit_sync")x on disk against the synced limit"
if [ -n "${ezdxf:-}" ]; then echo "ezdxf / ours: $(ratio "$ezdxf" "$ours_mem")x (goal: at least 50x)"; fi
