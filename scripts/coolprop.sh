#!/usr/bin/env bash
# Builds CoolProp as a static library into a per-user cache, once.
# Progress goes to stderr; the last line of stdout is the install prefix.
#
# Environment:
#   VANTREL_CACHE_DIR        cache root (default: ${XDG_CACHE_HOME:-$HOME/.cache}/vantrel)
#   VANTREL_COOLPROP_PREFIX  exact prefix to use (default: <cache root>/coolprop-<version>-p<patches>)
#   VANTREL_COOLPROP_SDIST   local source archive; skips the download
#
# Besides the library and its public headers, the prefix holds (under internal/) the library's
# own headers that hydraulics/ needs to build one fluid without the whole fluid library. A cache
# made before they were needed gets them added from the same checked archive, with their own
# stamp; its library is left as it is.
set -euo pipefail

readonly version=7.2.0
# Raised whenever coolprop-patches/ changes, so that a cache built with other patches is not used;
# cmake/CoolProp.cmake names the same prefix.
readonly patch_level=1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
patches=("$here"/coolprop-patches/*.patch)
# sha256 of coolprop-7.2.0.tar.gz, the source archive pip downloads; a local archive must match too.
readonly sdist_sha256=b1e205d67e7f4f38e26d2ed0abb815e7a0f643b069407c238f3d1b3631791b75
# cmake/CoolProp.cmake looks for the same name.
readonly stamp_name=.vantrel-coolprop-stamp
readonly internal_stamp_name=.vantrel-coolprop-internal-stamp

cache_root=${VANTREL_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/vantrel}
prefix=${VANTREL_COOLPROP_PREFIX:-$cache_root/coolprop-$version-p$patch_level}
stamp=$prefix/$stamp_name
internal_stamp=$prefix/internal/$internal_stamp_name

log() { printf 'coolprop.sh: %s\n' "$*" >&2; }
die() { log "error: $*"; exit 1; }

if [[ -f $stamp && -f $internal_stamp ]]; then
    printf '%s\n' "$prefix"
    exit 0
fi

for tool in cmake ninja python3 tar sha256sum patch; do
    command -v "$tool" >/dev/null || die "'$tool' not found in PATH"
done

parent=$(dirname "$prefix")
mkdir -p "$parent"
parent=$(cd "$parent" && pwd -P)
prefix=$parent/$(basename "$prefix")
stamp=$prefix/$stamp_name
internal_stamp=$prefix/internal/$internal_stamp_name

# Serialise concurrent configures (parallel CI jobs sharing one cache).
if command -v flock >/dev/null; then
    exec 9>"$prefix.lock"
    flock 9
    if [[ -f $stamp && -f $internal_stamp ]]; then
        printf '%s\n' "$prefix"
        exit 0
    fi
    # Leftovers of killed builds; we hold the lock, so their owners are gone.
    rm -rf "$prefix".tmp.*
fi

# Our builds appear only by rename, complete with stamp: anything else is not ours.
if [[ -f $stamp ]]; then
    top_up=1
    [[ ! -e $prefix/internal ]] \
        || die "$prefix/internal exists but has no $internal_stamp_name; remove it or pick another prefix"
else
    top_up=0
    [[ ! -e $prefix ]] || die "$prefix exists but has no $stamp_name; remove it or pick another prefix"
fi

# Same filesystem as the prefix, so the final mv is an atomic rename.
work=$(mktemp -d "$prefix.tmp.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Scratch of pip and the compilers too, so a cancel leaves nothing behind.
export TMPDIR=$work/tmp
mkdir "$TMPDIR"

# Long steps run in their own process group, so a cancel reaches every
# descendant instead of leaving compilers running (and holding the lock).
child=
run() {
    local rc=0
    set -m
    "$@" </dev/null &
    child=$!
    set +m
    wait "$child" || rc=$?
    child=
    return "$rc"
}
on_signal() {
    if [[ -n $child ]]; then
        kill -TERM -- "-$child" 2>/dev/null || true
        wait "$child" || true
    fi
    exit "$1"
}
trap 'on_signal 129' HUP
trap 'on_signal 130' INT
trap 'on_signal 143' TERM

if [[ -n ${VANTREL_COOLPROP_SDIST:-} ]]; then
    sdist=$VANTREL_COOLPROP_SDIST
    [[ -f $sdist ]] || die "VANTREL_COOLPROP_SDIST=$sdist is not a file"
else
    if command -v pip >/dev/null; then pip=(pip); else pip=(python3 -m pip); fi
    log "downloading CoolProp $version source archive"
    run "${pip[@]}" download --disable-pip-version-check --no-deps --no-binary coolprop \
        "coolprop==$version" -d "$work/dl" >&2 || die "pip download of coolprop==$version failed"
    shopt -s nullglob nocaseglob
    found=("$work"/dl/coolprop-"$version".tar.gz)
    shopt -u nullglob nocaseglob
    ((${#found[@]} == 1)) || die "pip did not produce coolprop-$version.tar.gz"
    sdist=${found[0]}
fi

log "checking $sdist"
sum=$(sha256sum "$sdist")
sum=${sum%% *}
[[ $sum == "$sdist_sha256" ]] \
    || die "$sdist has sha256 $sum, expected $sdist_sha256 (the CoolProp $version source archive)"
# A bare repository snapshot lacks the submodules and the top-level build.
listing=$(tar -tzf "$sdist") || die "$sdist is not a readable .tar.gz"
top=${listing%%/*}
grep -qxF "$top/CMakeLists.txt" <<<"$listing" \
    || die "$sdist has no top-level CMakeLists.txt; need the CoolProp $version sdist"
grep -qxF "$top/externals/IF97/IF97.h" <<<"$listing" \
    || die "$sdist lacks externals/IF97 (submodules missing); need the CoolProp $version sdist"

# The library's own headers (and the copies of Eigen, boost and rapidjson they include), laid out
# as in the source tree after CoolProp's configure step; sources, tests and documentation stay out.
internal_dirs=(src externals/Eigen/Eigen externals/Eigen/unsupported externals/rapidjson/include)
readonly boost_archive=dev/docker/boost_bcp_docker/boost_CoolProp.tar.xz
extract_internal_headers() {
    local dest=$1 dir
    mkdir -p "$dest"
    tar -xzf "$sdist" -C "$dest" --strip-components=1 "${internal_dirs[@]/#/$top/}" \
        || die "$sdist lacks some of ${internal_dirs[*]}"
    # CoolProp's configure unpacks its boost subset from an archive inside the sdist; as there,
    # cmake unpacks the .xz (no xz tool needed).
    tar -xzf "$sdist" -O "$top/$boost_archive" >"$work/boost.tar.xz" \
        && (cd "$dest" && cmake -E tar xJf "$work/boost.tar.xz") \
        || die "could not unpack $boost_archive from $sdist"
    rm -f "$work/boost.tar.xz"
    for dir in "${internal_dirs[@]}" boost_CoolProp/boost; do
        [[ -d $dest/$dir ]] || die "$sdist lacks $dir"
    done
    find "$dest" -type f ! -name '*.h' ! -name '*.hpp' ! -name '*.inc' ! -name '*.ipp' \
        ! -path '*/Eigen/*' -delete
    printf 'CoolProp %s internal headers\nsdist %s sha256 %s\n' "$version" "$(basename "$sdist")" \
        "$sum" >"$dest/$internal_stamp_name"
}

if ((top_up)); then
    log "adding CoolProp's internal headers to $prefix (the library is kept)"
    extract_internal_headers "$work/internal"
    mv -T "$work/internal" "$prefix/internal"
    log "added $prefix/internal"
    printf '%s\n' "$prefix"
    exit 0
fi

src=$work/src
mkdir -p "$src" "$work/prefix/lib" "$work/prefix/include/fmt"
tar -xzf "$sdist" -C "$src" --strip-components=1
found_version=$(sed -n 's/^set(COOLPROP_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\))$/\2/p' \
    "$src/CMakeLists.txt" | paste -sd.)
[[ $found_version == "$version" ]] || die "$sdist is CoolProp '$found_version', need $version"
for p in "${patches[@]}"; do
    [[ -f $p ]] || die "no patches in $here/coolprop-patches"
    # internal/ is unpacked from the archive as it is: patches keep to the sources and include/.
    ! grep -qE '^\+\+\+ b/(src|externals)/.*\.(h|hpp|inc|ipp)$' "$p" \
        || die "$(basename "$p") changes a header that internal/ would not carry"
    log "applying $(basename "$p")"
    patch -p1 -d "$src" --forward --batch --quiet <"$p" >&2 || die "$(basename "$p") does not apply"
done

# Copy headers before the build: header generation adds large data headers to include/.
cp -R "$src/include/." "$work/prefix/include/"
# CPstrings.h includes fmt; ship the bundled copy so no system fmt is picked up.
cp -R "$src/externals/fmtlib/include/fmt/." "$work/prefix/include/fmt/"

# Our flags (sanitizers etc.) must not leak in: CoolProp stays uninstrumented.
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS
# Header generation asks git for a revision; keep it from finding an enclosing repo.
export GIT_CEILING_DIRECTORIES=$work

jobs=$(nproc)
log "configuring (Release, $jobs jobs)"
run cmake -S "$src" -B "$work/build" -G Ninja -Wno-dev \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
    -DCOOLPROP_STATIC_LIBRARY=ON \
    -DCOOLPROP_SHARED_LIBRARY=OFF \
    -DCOOLPROP_OBJECT_LIBRARY=OFF \
    -DCOOLPROP_NO_EXAMPLES=ON \
    -DBUILD_TESTING=OFF \
    -DCOOLPROP_INSTALL_PREFIX="$work/unused" \
    -DPython_EXECUTABLE="$(command -v python3)" >&2 || die "configuring CoolProp failed"

log "building libCoolProp.a"
start=$SECONDS
run ninja -C "$work/build" -j "$jobs" CoolProp >&2 || die "building CoolProp failed"
log "built in $((SECONDS - start)) s"

cp "$work/build/libCoolProp.a" "$work/prefix/lib/"
extract_internal_headers "$work/prefix/internal"

{
    printf 'CoolProp %s\nsdist %s sha256 %s\n' "$version" "$(basename "$sdist")" "$sum"
    (cd "$here/coolprop-patches" && sha256sum ./*.patch)
} >"$work/prefix/$stamp_name"
mv -T "$work/prefix" "$prefix"
log "installed into $prefix"
printf '%s\n' "$prefix"
