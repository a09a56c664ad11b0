#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package twice with scripts/package, in two folders, from two working
# folders, under two umasks, time zones and locales, and compares the two byte for byte
# (diffoscope shows where they differ, where it is installed). The program's version record
# must hold the time of the last commit, and lintian (where installed) must find nothing in the
# package, not even a note.
#   reproducible_test.sh <source folder>
set -euo pipefail
source=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

unset SOURCE_DATE_EPOCH
mkdir "$work/elsewhere"
(cd "$source" && umask 022 && TZ=UTC LC_ALL=C "$source/scripts/package" --no-setup "$work/first") \
    >"$work/first.log" 2>&1 || { tail -n 40 "$work/first.log" >&2; fail "the first build"; }
(cd "$work/elsewhere" && umask 002 && TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 \
    "$source/scripts/package" --no-setup "$work/second") \
    >"$work/second.log" 2>&1 || { tail -n 40 "$work/second.log" >&2; fail "the second build"; }
first=$(ls "$work"/first/haldrix_*.deb)
second=$(ls "$work"/second/haldrix_*.deb)
[ "$(basename "$first")" = "$(basename "$second")" ] ||
    fail "the builds named their packages $(basename "$first") and $(basename "$second")"

if ! cmp "$first" "$second"; then
    if command -v diffoscope >/dev/null; then
        timeout 120 diffoscope --text - --max-report-size 20000 "$first" "$second" >&2 || true
    fi
    fail "two builds of one commit differ"
fi

# Release = days since 2000-01-01, build = seconds since midnight / 2, of the commit's time.
dpkg -x "$first" "$work/root"
version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$work/root/usr/bin/haldrix" --version | head -n1)
if epoch=$(git -C "$source" log -1 --format=%ct 2>/dev/null); then
    release=$(dpkg-deb -f "$first" Version)
    expected="Haldrix ${release%-*}.$(((epoch - 946684800) / 86400)).$(((epoch % 86400) / 2))"
    [ "$version" = "$expected" ] || fail "the program says '$version', the commit's time '$expected'"
else
    echo "note: no git history here; the version record holds the changelog's time: $version"
fi

if command -v lintian >/dev/null; then
    lintian --display-info --pedantic --info --fail-on error,warning,info "$first" >"$work/lintian.log" 2>&1 ||
        { cat "$work/lintian.log" >&2; fail "lintian finds something in the package"; }
else
    echo "note: lintian is not installed, the package is not linted"
fi
echo "ok: two builds gave the same $(basename "$first"), $(stat -c %s "$first") bytes; $version"
