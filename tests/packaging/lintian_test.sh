#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Packs the built program and runs Debian's lintian on the package: no error and no warning may
# remain, and every override the package ships must still match a tag (an override of nothing
# hides nothing and is itself a finding). Exit status 77 (skipped) without lintian.
#   lintian_test.sh <build folder>
set -euo pipefail
build=$1
command -v lintian >/dev/null || { echo "SKIP: lintian is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$work"/out/haldrix_*.deb)
# Informational tags are shown but pass; hardening flags, for one, are the package script's.
status=0
lintian --display-info --pedantic --info --fail-on error,warning --tag-display-limit 0 \
    "$deb" >"$work/lintian.log" 2>&1 || status=$?
grep -v 'running with root privileges' "$work/lintian.log" || true
[ "$status" = 0 ] || fail "lintian found errors or warnings"
! grep -qE '^[EW]: ' "$work/lintian.log" || fail "lintian found errors or warnings"
! grep -qE 'unused-override|mismatched-override' "$work/lintian.log" || fail "an override matches nothing"
echo "ok: lintian passes $(basename "$deb")"
