#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the README's node-problem-detector plugin, deploy/node-problem-detector/haldrix-check.sh,
# the way the custom plugin monitor runs a rule (Debian ships no node-problem-detector): in a
# process group of its own, its standard output trimmed and cut to the monitor's
# max_output_length, its status read as OK (0), NonOK (1) or Unknown (anything else), and the
# whole group killed at the rule's timeout. A passing run must be OK, a drilled one NonOK naming
# its core, a run stopped with SIGTERM Unknown, and a run killed at the timeout must leave no
# process behind. The monitor's rule must point at the plugin with a timeout above its budget, and
# the README must show the plugin as it is.
#   npd_plugin_test.sh <source folder> <the built haldrix executable>
set -euo pipefail
source=$(realpath "$1")
built=$(realpath "$2")
plugin=$source/deploy/node-problem-detector/haldrix-check.sh
monitor=$source/deploy/node-problem-detector/haldrix-monitor.json
command -v python3 >/dev/null || { echo "SKIP: python3 is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The plugin finds haldrix on the PATH, as on a node with the package installed.
mkdir "$work/bin"
ln -s "$built" "$work/bin/haldrix"
export PATH="$work/bin:$PATH" XDG_STATE_HOME=$work/state
unset DISPLAY WAYLAND_DISPLAY

script=$plugin
# The README shows the script as it is, less its comments.
python3 - "$source/README.md" "$script" <<'PY' || fail "the README's copy of $script differs from it"
import sys
readme, script = (open(path).read() for path in sys.argv[1:])
lines = [line for line in script.splitlines()
         if line.strip() and (not line.lstrip().startswith("#") or line.startswith(("#!", "#SBATCH")))]
sys.exit(0 if "\n".join("    " + line for line in lines) + "\n" in readme else 1)
PY

python3 - "$plugin" "$monitor" <<'PY' || fail "the monitor's rule does not fit the plugin"
import json, os, re, sys
plugin, monitor = sys.argv[1:]
config = json.load(open(monitor))
assert config["plugin"] == "custom", config["plugin"]
seconds = {"s": 1, "m": 60, "h": 3600}
def duration(text):
    return sum(float(n) * seconds[u] for n, u in re.findall(r"([0-9.]+)([smh])", text))
budget = re.search(r"set -- .*--budget ([0-9hms.]+)", open(plugin).read())
assert budget, "the plugin sets no default budget"
conditions = {c["type"] for c in config.get("conditions", [])}
rules = [r for r in config["rules"] if os.path.basename(r["path"]) == os.path.basename(plugin)]
assert rules, "no rule runs " + os.path.basename(plugin)
for rule in rules:
    timeout = min(duration(rule.get("timeout", "1h")), duration(config["pluginConfig"]["timeout"]))
    assert timeout > duration(budget[1]), f"the timeout {timeout} s is not above the budget {budget[1]}"
    assert rule["type"] != "permanent" or rule["condition"] in conditions, rule
print(f"the rule runs the plugin with a {timeout:.0f} s timeout over a {budget[1]} budget")
PY
max_output=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["pluginConfig"]["max_output_length"])' "$monitor")

# As the monitor runs a rule: <timeout seconds> <SIGTERM to haldrix after seconds, or ""> args…
# Prints the status it reads, a tab, and the message it keeps.
run_rule() {
    python3 - "$max_output" "$plugin" "$@" <<'PY'
import os, signal, subprocess, sys, time
max_output, plugin, timeout, stop_after, *arguments = sys.argv[1:]
rule = subprocess.Popen([plugin, *arguments], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                        start_new_session=True)
def group_members():
    members = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            # A zombie waits only for its reaper: it computes nothing.
            alive = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()[0] != "Z"
            if alive and os.getpgid(int(pid)) == rule.pid:
                members.append(int(pid))
        except (FileNotFoundError, ProcessLookupError):
            pass
    return members
if stop_after:
    time.sleep(float(stop_after))
    for pid in group_members():
        if open(f"/proc/{pid}/comm").read().strip() == "haldrix":
            os.kill(pid, signal.SIGTERM)
timed_out = False
try:
    stdout, _ = rule.communicate(timeout=float(timeout))
except subprocess.TimeoutExpired:
    timed_out = True
    os.killpg(rule.pid, signal.SIGKILL)
    stdout, _ = rule.communicate()
message = stdout.decode().strip()[: int(max_output)]
status = {0: "OK", 1: "NonOK"}.get(rule.returncode, "Unknown")
if timed_out:
    for _ in range(50):
        if not group_members():
            break
        time.sleep(0.1)
    message = f"timeout; left behind: {group_members()}"
print(f"{status}\t{message}")
PY
}

failures=0
expect() {
    local what=$1 expected=$2 got=$3
    # shellcheck disable=SC2053 # the expected text may end in a pattern
    if [[ "$got" != $expected ]]; then
        echo "FAIL: the $what run reads '$got', not '$expected'" >&2
        failures=$((failures + 1))
    fi
}
short=(--kind int --seconds 1 --rounds 1 --cores "1,2")
expect passing $'OK\tEvery core computed right' "$(run_rule 120 "" "${short[@]}")"
expect drilled $'NonOK\tCore 1 failed the stability test*' \
    "$(run_rule 120 "" "${short[@]}" --drill-error 1 --retest 1)"
expect stopped $'Unknown\tThe stability test ended before it checked every core' \
    "$(run_rule 120 2 --kind int --seconds 60 --rounds 1 --cores 1,2)"
expect "timed out" $'Unknown\ttimeout; left behind: []' \
    "$(run_rule 2 "" --kind int --seconds 60 --rounds 1 --cores 1,2)"
[ "$failures" = 0 ] || fail "$failures runs read wrong"
echo "ok: the plugin reads OK, NonOK with the core, Unknown when stopped, and dies whole at its timeout"
