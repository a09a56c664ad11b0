#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Verifies the burn-in service and timer with `systemd-analyze verify`, the service's ExecStart
# pointed at the built program so that verify can resolve it. Exit status 77 (skipped) when
# systemd-analyze is missing or cannot verify even a trivial unit here.
#   systemd_test.sh <source folder> <the built haldrix executable>
set -euo pipefail
source=$1
built=$2
command -v systemd-analyze >/dev/null || { echo "SKIP: systemd-analyze is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

printf '[Service]\nType=oneshot\nExecStart=/bin/true\n' >"$work/probe.service"
systemd-analyze verify --man=no "$work/probe.service" >"$work/probe.log" 2>&1 ||
    { echo "SKIP: systemd-analyze verify cannot run here:"; cat "$work/probe.log"; exit 77; }

units=$work/units
mkdir "$units"
cp "$source/deploy/systemd/haldrix-burnin.timer" "$units/"
sed "s|^ExecStart=/usr/bin/haldrix |ExecStart=$built |" "$source/deploy/systemd/haldrix-burnin.service" \
    >"$units/haldrix-burnin.service"
grep -q "^ExecStart=$built --cycle " "$units/haldrix-burnin.service" || fail "ExecStart was not rewritten"
# verify prints its findings but may still end with 0: any output is a finding.
output=$(systemd-analyze verify --man=no "$units/haldrix-burnin.service" "$units/haldrix-burnin.timer" 2>&1) ||
    fail "systemd-analyze verify: $output"
[ -z "$output" ] || fail "systemd-analyze verify: $output"
grep -qx 'Type=oneshot' "$units/haldrix-burnin.service" || fail "not a oneshot service"
grep -qx 'StateDirectory=haldrix' "$units/haldrix-burnin.service" || fail "no state directory"
grep -q "^ExecStart=.* --report /var/lib/haldrix/" "$units/haldrix-burnin.service" ||
    fail "the report is not in the state directory"
echo "ok: the service and the timer verify"
