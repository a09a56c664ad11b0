#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Validates what the built program really writes against the published schemas: the report,
the journal and the --format json stream of a passing and a drilled stability test, the
--format json stream of a load, and the history of those runs; then shows that the schemas refuse a field of the wrong type and
a missing one.
    validate_outputs.py <haldrix executable> <folder of the schemas>
Exit status 77 (skipped) without the jsonschema module."""
import copy
import json
import os
import subprocess
import sys
import tempfile

try:
    import jsonschema
except ImportError:
    print("SKIP: python3-jsonschema is not installed")
    sys.exit(77)

program, schema_folder = sys.argv[1], sys.argv[2]
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def validator(name):
    with open(os.path.join(schema_folder, name)) as file:
        schema = json.load(file)
    jsonschema.Draft202012Validator.check_schema(schema)
    return jsonschema.Draft202012Validator(
        schema, format_checker=jsonschema.Draft202012Validator.FORMAT_CHECKER)


def undescribed(node, where):
    """Every property a schema names must say what it means."""
    missing = []
    if isinstance(node, dict):
        for name, child in node.get("properties", {}).items():
            if "description" not in child:
                missing.append(f"{where}/properties/{name}")
        for key, child in node.items():
            missing += undescribed(child, f"{where}/{key}")
    elif isinstance(node, list):
        for index, child in enumerate(node):
            missing += undescribed(child, f"{where}/{index}")
    return missing


reports = validator("report.schema.json")
events = validator("event.schema.json")
histories = validator("history.schema.json")
for schema in (reports.schema, events.schema, histories.schema):
    for where in undescribed(schema, "#"):
        failures.append(f"{schema['$id']}: {where} has no description")


def errors(validator, document):
    return [error.message for error in validator.iter_errors(document)]


work = tempfile.TemporaryDirectory()
environment = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}


def run(name, arguments, expected_status):
    """Runs the program in a state folder of its own; its status, stdout lines and journal lines."""
    state = os.path.join(work.name, name)
    os.makedirs(state, exist_ok=True)
    environment["XDG_STATE_HOME"] = state
    done = subprocess.run([program] + arguments, env=environment, capture_output=True,
                          text=True, timeout=120)
    check(done.returncode == expected_status,
          f"{name}: status {done.returncode}, not {expected_status}; stderr: {done.stderr}")
    stream = done.stdout.splitlines()
    runs = os.path.join(state, "Haldrix", "runs")
    journal = []
    if os.path.isdir(runs):
        for journal_name in sorted(os.listdir(runs)):
            with open(os.path.join(runs, journal_name)) as file:
                journal += file.read().splitlines()
    return stream, journal


def parsed_lines(name, lines):
    parsed = []
    for number, line in enumerate(lines, 1):
        try:
            parsed.append(json.loads(line))
        except ValueError:
            failures.append(f"{name}: line {number} is no JSON: {line!r}")
    for number, event in enumerate(parsed, 1):
        for message in errors(events, event):
            failures.append(f"{name}: line {number} ({event.get('event')}): {message}")
    return parsed


cycle = ["--cycle", "--kind", "int", "--seconds", "1", "--rounds", "1", "--cores", "1",
         "--format", "json", "--report"]
passed_report = os.path.join(work.name, "passed.json")
failed_report = os.path.join(work.name, "failed.json")
outputs = {}
for name, arguments, status, report in (
        ("passed run", cycle + [passed_report], 0, passed_report),
        ("drilled run", cycle + [failed_report, "--drill-error", "1"], 1, failed_report)):
    stream, journal = run(name.replace(" ", "-"), arguments, status)
    stream_events = parsed_lines(name + " stdout", stream)
    journal_events = parsed_lines(name + " journal", journal)
    # The stream is the journal, line for line, plus the events the journal does not keep.
    check([e for e in stream_events if e.get("event") != "not_enough_load"] == journal_events,
          f"{name}: stdout is not the journal's lines:\n{stream}\n{journal}")
    names = [e.get("event") for e in journal_events]
    check(names[:1] == ["start"] and names[-1:] == ["end"] and "turn" in names and
          "result" in names, f"{name}: journal events {names}")
    with open(report) as file:
        document = json.load(file)
    for message in errors(reports, document):
        failures.append(f"{name} report: {message}")
    outputs[name] = (journal_events, document)

journal_events, document = outputs["drilled run"]
check(document["result"] == "failed" and document["cores"][0]["result"] == "failed",
      f"the drilled run's report does not fail core 1: {document}")
check([e["outcome"] for e in journal_events if e["event"] == "end"] == ["failed"],
      "the drilled run's journal does not end as failed")
check(outputs["passed run"][1]["result"] == "passed", "the passing run's report did not pass")

stream, _ = run("load", ["--load", "1", "--kind", "int", "--for", "1", "--format", "json"], 0)
load_events = parsed_lines("load stdout", stream)
check([e.get("event") for e in load_events] == ["load_start", "load_result", "load_end"],
      f"load events: {stream}")

# The history of both runs' journals, and of one that is none, which it names as skipped.
history_runs = os.path.join(work.name, "history", "Haldrix", "runs")
os.makedirs(history_runs)
for name in ("passed-run", "drilled-run"):
    runs = os.path.join(work.name, name, "Haldrix", "runs")
    for journal_name in os.listdir(runs):
        target = os.path.join(history_runs, journal_name)
        # Two runs that started in the same second, as the program names them.
        if os.path.exists(target):
            target = target.replace(".jsonl", "-2.jsonl")
        with open(os.path.join(runs, journal_name)) as source, open(target, "w") as copy_of:
            copy_of.write(source.read())
with open(os.path.join(history_runs, "run-20000101T000000Z.jsonl"), "w") as file:
    file.write("not a journal\n")
stream, _ = run("history", ["--history", "--format", "json"], 0)
history = json.loads("\n".join(stream))
for message in errors(histories, history):
    failures.append(f"history: {message}")
check(sorted(r["result"] for r in history["runs"]) == ["failed", "passed"] and
      history["skipped"] and
      all("run-20000101T000000Z.jsonl" in line for line in history["skipped"]),
      f"history: {history}")
check(history["cores"][0]["failed_runs"] == 1 and history["cores"][0]["last_failure"],
      f"history: core 1 did not fail once: {history['cores']}")

# Wrong on purpose: the schemas must refuse each of these documents.
result_event = next(e for e in journal_events if e["event"] == "result")
broken = []
for field, value in (("seconds_per_core", "1"), ("cores", {}), ("schema_version", 1)):
    wrong = copy.deepcopy(document)
    wrong[field] = value
    broken.append((reports, f"report with {field} = {value!r}", wrong))
for field in ("host", "result", "schema_version"):
    wrong = copy.deepcopy(document)
    del wrong[field]
    broken.append((reports, f"report without {field}", wrong))
wrong = copy.deepcopy(document)
del wrong["cores"][0]["result"]
broken.append((reports, "report with a core without its result", wrong))
for field, value in (("core", "1"), ("errors", 1.5), ("outcome", "fine")):
    wrong = copy.deepcopy(result_event)
    wrong[field] = value
    broken.append((events, f"result event with {field} = {value!r}", wrong))
for field in ("outcome", "time", "event"):
    wrong = copy.deepcopy(result_event)
    del wrong[field]
    broken.append((events, f"result event without {field}", wrong))
wrong = copy.deepcopy(next(e for e in journal_events if e["event"] == "turn"))
wrong["event"] = "result"
broken.append((events, "turn event named result", wrong))
for field, value in (("runs", {}), ("schema_version", 1)):
    wrong = copy.deepcopy(history)
    wrong[field] = value
    broken.append((histories, f"history with {field} = {value!r}", wrong))
wrong = copy.deepcopy(history)
del wrong["cores"][0]["failed_runs"]
broken.append((histories, "history with a core without its failed runs", wrong))
wrong = copy.deepcopy(history)
wrong["runs"][0]["result"] = "fine"
broken.append((histories, "history with a run whose result is fine", wrong))
for validating, name, wrong in broken:
    check(errors(validating, wrong), f"the schema accepts a {name}")

for failure in failures:
    print("FAIL:", failure)
if not failures:
    print(f"ok: {len(broken)} broken documents refused; reports, journals and streams valid")
sys.exit(1 if failures else 0)
