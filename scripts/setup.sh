#!/usr/bin/env bash
# Installs the Debian 12 packages the build needs, then makes sure the CoolProp library is built
# in its cache. Quick when everything is already there.
#
#   setup.sh [--tests]
#
# What only the tests, the benchmarks or the .deb need is optional: set-up installs it when it
# can and otherwise names it and goes on. --tests makes the test packages required (the test
# command passes it). Without root or sudo, missing packages are named in one apt-get line.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# The build, and what the program needs at run time (the report's font).
required=(
  g++ cmake ninja-build patch
  qt6-base-dev qt6-svg-dev nlohmann-json3-dev libfmt-dev
  rapidjson-dev libfast-float-dev libsimdjson-dev
  fonts-liberation2
  python3 python3-pip
)
tests=(libgtest-dev poppler-utils fonts-dejavu-core clang)
optional=(
  libbenchmark-dev hyperfine    # benchmarks
  python3-fluids python3-ezdxf  # the benchmarks' peers: calc and DXF reading in Python
  dpkg-dev fakeroot file lintian strace # the .deb: cpack -G DEB, its dependencies, its check
)

case "${1:-}" in
  --tests) required+=("${tests[@]}") ;;
  "") optional+=("${tests[@]}") ;;
  *)
    echo "usage: setup.sh [--tests]" >&2
    exit 2
    ;;
esac

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing_of() {
  local p
  for p in "$@"; do installed "$p" || printf '%s\n' "$p"; done
}
mapfile -t need < <(missing_of "${required[@]}")
mapfile -t want < <(missing_of "${optional[@]}")

if ((${#need[@]} + ${#want[@]})); then
  can_install=yes
  if [ "$(id -u)" -eq 0 ]; then
    sudo=()
  elif command -v sudo >/dev/null && { sudo -n true 2>/dev/null || [ -t 0 ]; }; then
    sudo=(sudo) # asks for a password only on a terminal
  else
    can_install=no
  fi
  if [ "$can_install" = no ]; then
    if ((${#need[@]})); then
      echo "setup: needs root to install packages; as root run this, then set-up again:" >&2
      echo "  apt-get install --no-install-recommends ${need[*]} ${want[*]}" >&2
      exit 1
    fi
    echo "setup: optional packages missing (for tests, benchmarks or the .deb); as root run:" >&2
    echo "  apt-get install --no-install-recommends ${want[*]}" >&2
  else
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -q || true # offline: the lists at hand may do
    if ((${#need[@]})); then
      echo "setup: installing ${need[*]}" >&2
      "${sudo[@]}" apt-get install -y -q --no-install-recommends "${need[@]}"
    fi
    # One at a time: a package this Debian lacks must not keep the others out.
    for p in "${want[@]}"; do
      "${sudo[@]}" apt-get install -y -q --no-install-recommends "$p" >/dev/null 2>&1 ||
        echo "setup: optional package $p could not be installed; going on without it" >&2
    done
  fi
fi

# pip may come from the system or from a Python of the user's; either one downloads.
if [ -z "${VANTREL_COOLPROP_SDIST:-}" ] && ! command -v pip >/dev/null &&
  ! python3 -m pip --version >/dev/null 2>&1; then
  echo "setup: python3 has no pip (or set VANTREL_COOLPROP_SDIST to the CoolProp archive)" >&2
  exit 1
fi

"$here/coolprop.sh" >/dev/null
