#!/usr/bin/env bash
# Builds the program and starts the window; arguments go to the program (a project file).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
"$root/scripts/setup.sh"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target vantrel vantrel-cli
# Pictures and help come from the checkout.
export VANTREL_RESOURCE_DIR="${VANTREL_RESOURCE_DIR:-$root/resources}"
exec "$root/build/app/vantrel" "$@"
