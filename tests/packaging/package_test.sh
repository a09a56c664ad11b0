#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Packs the built program as a Debian package, unpacks it into a throw-away root and checks what
# a user's machine would get: the program runs, the menu entry and the software-centre record
# are valid, the icon is there in every size, the documents, completions and systemd units are
# where Debian wants them, the units start the packaged program and nothing enables them, and
# the changelog, the record and the package name one version.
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
    "share/applications/$id.desktop"
    "share/metainfo/$id.metainfo.xml"
    "share/icons/hicolor/scalable/apps/$id.svg"
    share/man/man1/haldrix.1.gz
    share/doc/haldrix/copyright
    share/doc/haldrix/changelog.Debian.gz
    share/bash-completion/completions/haldrix
    share/zsh/vendor-completions/_haldrix
    share/fish/vendor_completions.d/haldrix.fish
    share/lintian/overrides/haldrix
    lib/systemd/system/haldrix-burnin.service
    lib/systemd/system/haldrix-burnin.timer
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
grep -q '^License GPL-3.0-or-later' <<<"$version" || fail "--version names no licence: $version"

# The package's version is the release and the revision of the changelog's newest entry.
package_version=$(dpkg-deb -f "$deb" Version)
changelog=$work/changelog
zcat "$usr/share/doc/haldrix/changelog.Debian.gz" >"$changelog"
changelog_version=$(dpkg-parsechangelog -l "$changelog" -S Version)
[ "$changelog_version" = "$package_version" ] ||
    fail "the changelog's newest entry is $changelog_version, the package $package_version"
[[ "$package_version" == "$release-"* ]] || fail "package $package_version is not release $release"
[ "$(basename "$deb")" = "haldrix_${package_version}_$(dpkg-deb -f "$deb" Architecture).deb" ] ||
    fail "the package's file is named $(basename "$deb")"

copyright=$usr/share/doc/haldrix/copyright
head -n1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not machine-readable"
grep -qx 'License: GPL-3+' "$copyright" || fail "the copyright file names no GPL-3+"
grep -q '/usr/share/common-licenses/GPL-3' "$copyright" || fail "the copyright file points at no licence text"
gzip -l "$usr/share/man/man1/haldrix.1.gz" >/dev/null || fail "the manual page is no gzip file"

# The units start the program the package installs, and the package enables nothing: no links
# into /etc and no maintainer script to make them.
units=$work/root/usr/lib/systemd/system
program=$(sed -n 's/^ExecStart=\([^ ]*\) .*/\1/p' "$units/haldrix-burnin.service")
[ "$program" = /usr/bin/haldrix ] || fail "the service starts $program"
grep -qx 'WantedBy=timers.target' "$units/haldrix-burnin.timer" || fail "the timer wants no timers.target"
[ ! -e "$work/root/etc" ] || fail "the package installs into /etc: $(find "$work/root/etc")"
dpkg-deb -e "$deb" "$work/control"
for script in preinst postinst prerm postrm; do
    [ ! -e "$work/control/$script" ] || fail "the package has a maintainer script: $script"
done
echo "ok: $deb"
