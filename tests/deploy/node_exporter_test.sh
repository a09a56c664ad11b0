#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs Debian's prometheus-node-exporter on a free localhost port with its textfile collector
# pointed at the folder Haldrix keeps its metrics in, and scrapes /metrics while a short run
# goes on and after it ends: the run must read as running and not passed, then with the values
# of its report (each core's outcome, wrong results and tested seconds, the run's outcome), and a
# drilled run as failed with its core failed; the collector must never fail to read the file.
# The exporter is stopped on the way out. Exit status 77 (skipped) without it.
#   node_exporter_test.sh <the built haldrix executable>
set -euo pipefail
built=$1
exporter=$(command -v prometheus-node-exporter || command -v node_exporter) ||
    { echo "SKIP: prometheus-node-exporter is not installed"; exit 77; }
command -v curl >/dev/null || { echo "SKIP: curl is not installed"; exit 77; }
work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    [ ! -s "$work/exporter.log" ] || { echo "--- exporter" >&2; tail -n 20 "$work/exporter.log" >&2; }
    exit 1
}

textfiles=$work/node-exporter
mkdir "$textfiles"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$exporter" --web.listen-address="127.0.0.1:$port" --collector.disable-defaults \
    --collector.textfile --collector.textfile.directory="$textfiles" >"$work/exporter.log" 2>&1 &
pids+=("$!")
scrape() {
    curl --silent --fail --max-time 5 "http://127.0.0.1:$port/metrics"
}
for _ in $(seq 1 50); do
    scrape >/dev/null && break
    kill -0 "${pids[0]}" 2>/dev/null || fail "the exporter ended"
    sleep 0.2
done
scrape >/dev/null || fail "the exporter does not answer on port $port"

export XDG_STATE_HOME=$work/state
unset DISPLAY WAYLAND_DISPLAY
# The scrape must hold the run's values as its report gives them: each core's outcome 1 and its
# other outcomes 0, its wrong results and tested seconds, and the run's outcome; and the
# collector must have read the file.
expect_report() {
    local when=$1 report=$2
    scrape >"$work/scrape.txt" || fail "the scrape $when failed"
    python3 - "$work/scrape.txt" "$report" <<'PY' || fail "the scrape $when does not hold the run's values"
import json, re, sys
scrape, report = open(sys.argv[1]).read(), json.load(open(sys.argv[2]))
samples = {}
for line in scrape.splitlines():
    match = re.fullmatch(r'([a-z_]+)(?:\{(.*)\})? (\S+)', line)
    if match:
        labels = tuple(sorted(re.findall(r'(\w+)="([^"]*)"', match[2] or "")))
        samples[(match[1], labels)] = float(match[3])
def value(name, **labels):
    return samples.get((name, tuple(sorted(labels.items()))))
problems = []
def check(what, got, expected, tolerance=0.0):
    if got is None or abs(got - expected) > tolerance:
        problems.append(f"{what}: {got}, the report says {expected}")
check("node_textfile_scrape_error", value("node_textfile_scrape_error"), 0)
outcomes = {labels for (name, labels) in samples if name == "haldrix_core_outcome"}
for core in report["cores"]:
    where = dict(core=str(core["core"]), cpu=str(core["cpu"]))
    for labels in outcomes:
        named = dict(labels)
        if {k: named[k] for k in ("core", "cpu")} == where:
            check(f"core {core['core']} {named['outcome']}", value("haldrix_core_outcome", **named),
                  1 if named["outcome"] == core["result"] else 0)
    if not any(dict(l)["core"] == where["core"] for l in outcomes):
        problems.append(f"core {core['core']} has no outcome")
    check(f"core {core['core']} wrong results",
          value("haldrix_core_wrong_results_total", kind=report["kind"], **where), core["errors"])
    check(f"core {core['core']} tested seconds",
          value("haldrix_core_tested_seconds_total", kind=report["kind"], **where),
          core["tested_seconds"], 0.01)
check("run " + report["result"], value("haldrix_run_outcome", outcome=report["result"]), 1)
check("run running", value("haldrix_run_outcome", outcome="running"), 0)
print("\n".join(problems), file=sys.stderr)
sys.exit(1 if problems else 0)
PY
    grep -q '^haldrix_run_last_end_timestamp_seconds [0-9]' "$work/scrape.txt" ||
        fail "the ended run has no end time $when"
}

"$built" --cycle --kind int --seconds 3 --rounds 1 --cores 1,2 --metrics "$textfiles/haldrix.prom" \
    --report "$work/run.json" >"$work/run.log" 2>&1 &
run=$!
pids+=("$run")
seen_running=0
for _ in $(seq 1 100); do
    scrape >"$work/during.txt" 2>/dev/null || true
    if grep -qxF 'haldrix_run_outcome{outcome="running"} 1' "$work/during.txt"; then
        seen_running=1
        break
    fi
    kill -0 "$run" 2>/dev/null || break
    sleep 0.1
done
[ "$seen_running" = 1 ] || fail "no scrape saw the run under way: $(cat "$work/run.log")"
grep -qxF 'haldrix_run_outcome{outcome="passed"} 0' "$work/during.txt" ||
    fail "a run under way reads as passed: $(grep '^haldrix_run' "$work/during.txt")"
! grep -q '^haldrix_run_last_end_timestamp_seconds' "$work/during.txt" ||
    fail "a run under way has an end time"
grep -qx 'node_textfile_scrape_error 0' "$work/during.txt" || fail "the collector failed during the run"
status=0
wait "$run" || status=$?
[ "$status" = 0 ] || fail "the run ended with $status: $(cat "$work/run.log")"
expect_report "after the run" "$work/run.json"

status=0
"$built" --cycle --kind int --seconds 1 --rounds 1 --cores 1,2 --drill-error 1 --retest 0 \
    --metrics "$textfiles/haldrix.prom" --report "$work/drill.json" >"$work/drill.log" 2>&1 ||
    status=$?
[ "$status" = 1 ] || fail "the drilled run ended with $status: $(cat "$work/drill.log")"
expect_report "after the drilled run" "$work/drill.json"
grep -qE '^haldrix_core_outcome\{core="1",cpu="[0-9]+",outcome="failed"\} 1$' "$work/scrape.txt" ||
    fail "the drilled core does not read as failed"
grep -qxF 'haldrix_run_outcome{outcome="failed"} 1' "$work/scrape.txt" || fail "the drilled run does not read as failed"
echo "ok: node_exporter scraped the run under way, then its report's values, passed and drilled"
