#!/usr/bin/env bash
# Installs the system packages the build and the tests need (Debian 12), then makes sure the
# CoolProp library is built in its cache. Quick when everything is already there.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev nlohmann-json3-dev libfmt-dev
  libgtest-dev libbenchmark-dev
  poppler-utils fonts-liberation2 fonts-dejavu-core
  python3 python3-pip
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}" >&2
  if [ "$(id -u)" -eq 0 ]; then
    sudo=()
  elif command -v sudo >/dev/null; then
    sudo=(sudo)
  else
    echo "setup: need root (or sudo) to install: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# pip may come from the system or from a Python of the user's; either one downloads.
if ! command -v pip >/dev/null && ! python3 -m pip --version >/dev/null 2>&1; then
  echo "setup: python3 has no pip" >&2
  exit 1
fi

"$here/coolprop.sh" >/dev/null
