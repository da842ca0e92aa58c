#!/usr/bin/env bash
# test_deb.sh BUILD_DIR TEST_DATA_DIR CMAKE
set -euo pipefail
build="$1"
data="$2"
cpack="$(dirname "$3")/cpack"

skip() {
    echo "SKIPPED: $*"
    exit 77
}
fail() {
    echo "FAILED: $*" >&2
    exit 1
}
[ -x "$cpack" ] || skip "cpack is not beside cmake ($cpack)"
for tool in dpkg-deb dpkg-shlibdeps; do
    command -v "$tool" >/dev/null || skip "$tool is missing (apt-get install dpkg-dev)"
done
command -v strace >/dev/null || skip "strace is missing: it shows which resources the window opens"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; fail "cpack"; }
debs=("$scratch"/out/*.deb)
[ "${#debs[@]}" = 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb: ${debs[*]}"
deb="${debs[0]}"

# Dependencies come from the programs' libraries, plus the report's fonts.
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
for want in libc6 libqt6widgets6 libqt6gui6 fonts-liberation2; do
    [[ ", $depends," == *", $want"[\ ,]* ]] || fail "Depends lacks $want"
done

root="$scratch/root"
dpkg -x "$deb" "$root"
for f in bin/vantrel bin/vantrel-cli share/vantrel/logo.png share/vantrel/logo.ico \
    share/vantrel/about.png share/vantrel/docs/Help.pdf share/applications/vantrel.desktop \
    share/mime/packages/vantrel.xml share/man/man1/vantrel-cli.1.gz share/man/man1/vantrel.1.gz \
    share/doc/vantrel/copyright; do
    [ -f "$root/usr/$f" ] || fail "package lacks /usr/$f"
done
for s in 16 24 32 48 64 128 256; do
    icon="$root/usr/share/icons/hicolor/${s}x${s}/apps/vantrel.png"
    [ -f "$icon" ] || fail "package lacks the ${s}px icon"
    file "$icon" | grep -q "PNG image data, $s x $s," || fail "the ${s}px icon is $(file -b "$icon")"
done
grep -q '^MimeType=application/x-vantrel-project;' "$root/usr/share/applications/vantrel.desktop" ||
    fail "the desktop entry does not open projects"
grep -q '<glob pattern="\*.nwk"/>' "$root/usr/share/mime/packages/vantrel.xml" ||
    fail "the project type does not match *.nwk"
[ -d "$root/usr/share/vantrel/docs/source" ] && fail "the manual's sources are installed"

# The programs run from an empty folder, so only the installed share/vantrel can serve them.
unset VANTREL_RESOURCE_DIR
mkdir "$scratch/cwd"
cd "$scratch/cwd"
export QT_QPA_PLATFORM=offscreen

"$root/usr/bin/vantrel-cli" calc "$data/worked_example.nwk" >"$scratch/calc.txt" ||
    fail "installed vantrel-cli calc"
grep -q '^ΣΔP_total: 32636.3 Pa' "$scratch/calc.txt" || { cat "$scratch/calc.txt"; fail "calc totals"; }

# CoolProp, the picture commands and the parts that need Qt Core are the command-line
# program's libraries of their own.
for part in vantrel-coolprop.so vantrel-cli-pictures.so vantrel-cli-qtcore.so; do
    [ -n "$(find "$root/usr/lib" -path "*/vantrel/$part")" ] || fail "package lacks the part $part"
done
"$root/usr/bin/vantrel-cli" props --fluid Water --pressure-kpa 101.325 --temperature-c 20 \
    >"$scratch/props.txt" || fail "installed vantrel-cli props"
grep -q '"rho": 998.207' "$scratch/props.txt" || { cat "$scratch/props.txt"; fail "props"; }
"$root/usr/bin/vantrel-cli" import-dxf "$data/dxf/one_of_each_r2018.dxf" "$scratch/drawing.nwk" ||
    fail "installed vantrel-cli import-dxf"
grep -q '"segments"' "$scratch/drawing.nwk" || fail "import-dxf wrote no project"

"$root/usr/bin/vantrel-cli" report "$data/worked_example.nwk" "$scratch/report.pdf" ||
    fail "installed vantrel-cli report"
if command -v pdfimages >/dev/null; then
    # The logo heads each page as a 256 px picture; without share/vantrel only the route's
    # drawing is left.
    pdfimages -list "$scratch/report.pdf" | grep -Eq '^ +1 +[0-9]+ +image +256 +256 ' ||
        fail "the installed report has no logo"
fi

# The window computes its properties, shows itself and loads its icon; it then waits for the
# user. It must still be running after a few seconds; then it is stopped. strace's own exit
# status is not used: it may report a ptrace error while the window's threads die.
strace -f -qq -e trace=openat -o "$scratch/trace" "$root/usr/bin/vantrel" \
    >"$scratch/window.log" 2>&1 &
tracer=$!
window=""
for _ in $(seq 80); do
    kill -0 "$tracer" 2>/dev/null || break
    [ -n "$window" ] || window="$(pgrep -P "$tracer" || true)"
    sleep 0.1
done
if [ -z "$window" ] || ! kill -0 "$window" 2>/dev/null; then
    status=0
    wait "$tracer" || status=$?
    cat "$scratch/window.log"
    fail "the installed window ended with $status"
fi
kill -TERM "$window" 2>/dev/null || fail "the installed window ended before it was stopped"
wait "$tracer" || true
grep -q "\"$root/usr/share/vantrel/logo.ico\", [^)]*) = [0-9]" "$scratch/trace" || {
    grep -E 'logo|share/vantrel' "$scratch/trace" || true
    fail "the installed window did not open its icon from share/vantrel"
}

if command -v lintian >/dev/null; then
    lintian --fail-on error "$deb" || fail "lintian reports errors"
else
    echo "lintian not installed: package not checked"
fi
echo "package ok: $(basename "$deb")"
