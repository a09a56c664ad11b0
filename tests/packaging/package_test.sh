#!/usr/bin/env bash
# Packs the built program as a Debian package, unpacks it into a throw-away root and checks what
# a user's machine would get: the program runs, the menu entry and the software-centre record
# are valid, the icon is there in every size.
#   package_test.sh <build folder> <the built haldrix executable>
set -euo pipefail
build=$1
built=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$work"/out/haldrix_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for package in libqt6widgets6 qt6-qpa-plugins libfftw3-double3 libzstd1 libssl3; do
    [[ "$depends" == *"$package"* ]] || fail "no dependency on $package: $depends"
done
dpkg -x "$deb" "$work/root"
usr=$work/root/usr

id=org.haldrix.Haldrix
expected=(
    bin/haldrix
    share/applications/$id.desktop
    share/metainfo/$id.metainfo.xml
    share/icons/hicolor/scalable/apps/$id.svg
)
for size in 16 22 24 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x$size/apps/$id.png")
done
for file in "${expected[@]}"; do
    [ -s "$usr/$file" ] || fail "missing $file"
done
for size in 16 22 24 32 48 64 128 256; do
    dimensions=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print(*struct.unpack(">II", d[16:24]))' \
        "$usr/share/icons/hicolor/${size}x$size/apps/$id.png")
    [ "$dimensions" = "$size $size" ] || fail "the ${size}px icon is $dimensions"
done

desktop-file-validate "$usr/share/applications/$id.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$usr/share/metainfo/$id.metainfo.xml" || fail "metainfo"
grep -qx "Icon=$id" "$usr/share/applications/$id.desktop" || fail "the entry names another icon"

version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$usr/bin/haldrix" --version) || fail "--version failed"
[ "$version" = "$("$built" --version)" ] || fail "installed program says '$version'"
release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$usr/share/metainfo/$id.metainfo.xml" | head -n1)
[[ "$version" == "Haldrix $release."* ]] || fail "newest release $release is not $version"
echo "ok: $deb"
