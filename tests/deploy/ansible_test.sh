#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the burn-in playbook against this machine (connection local), installing the built program
# with `cmake --install` into a throw-away prefix and drilling a wrong result on core 1; the host
# must fail, its report must be fetched, and `haldrix --summarize` of the fetched folder must name
# core 1 as failed and end with status 1. Exit status 77 (skipped) without ansible-playbook.
#   ansible_test.sh <source folder> <build folder>
set -euo pipefail
source=$1
build=$2
command -v ansible-playbook >/dev/null || { echo "SKIP: ansible-playbook is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

export ANSIBLE_HOME=$work/ansible ANSIBLE_LOCAL_TEMP=$work/ansible/tmp ANSIBLE_NOCOLOR=1
export XDG_STATE_HOME=$work/state
unset DISPLAY WAYLAND_DISPLAY
echo "localhost ansible_connection=local ansible_python_interpreter=/usr/bin/python3" >"$work/inventory"
# JSON keeps each value a string or number, whatever it holds.
python3 - "$work" "$build" >"$work/vars.json" <<'PY'
import json, sys
work, build = sys.argv[1:]
print(json.dumps({"haldrix_build_dir": build, "haldrix_prefix": work + "/prefix",
                  "haldrix_kind": "int", "haldrix_seconds": 1, "haldrix_rounds": 1,
                  "haldrix_cores": "1,2", "haldrix_drill": 1,
                  "haldrix_reports_dir": work + "/reports"}))
PY

status=0
ansible-playbook -i "$work/inventory" -e "@$work/vars.json" "$source/deploy/ansible/burnin.yml" \
    >"$work/playbook.log" 2>&1 || status=$?
[ "$status" = 2 ] || { cat "$work/playbook.log"; fail "the playbook ended with $status, not 2 (a failed host)"; }
grep -qE "A core computed a wrong result: Core 1 \(physical core [0-9]+, thread [0-9]+\): wrong result" "$work/playbook.log" ||
    { cat "$work/playbook.log"; fail "the host did not fail for its wrong result"; }
[ -x "$work/prefix/bin/haldrix" ] || fail "nothing was installed into the prefix"
[ -s "$work/reports/localhost.json" ] || fail "the report was not fetched"

status=0
"$work/prefix/bin/haldrix" --summarize "$work/reports" >"$work/summary.txt" || status=$?
cat "$work/summary.txt"
[ "$status" = 1 ] || fail "--summarize ended with $status, not 1"
host=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["host"])' "$work/reports/localhost.json")
# The table's header names the cores; the host's row has core 1 failed and core 2 passed.
read -r -a header < <(sed -n 1p "$work/summary.txt")
[ "${header[*]}" = "host run core 1 core 2" ] || fail "header: ${header[*]}"
row=$(awk -v host="$host" '$1 == host' "$work/summary.txt")
read -r -a cells <<<"$row"
[ "${cells[*]:1}" = "failed failed passed" ] || fail "the host's row reads: $row"
echo "ok: the playbook failed the drilled host and the summary names core 1"
