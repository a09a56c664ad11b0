#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the HTML report of a short real run with a drilled error, opens it in headless Chromium
# offline, and checks that the browser drew every core's chart; then takes a screenshot of it.
# Without Chromium the test is skipped (77), saying so.
#   html_report_screenshot.sh <haldrix executable> <screenshot.png>
set -euo pipefail
exe=$1
shot=$2
browser=$(command -v chromium || command -v chromium-browser || true)
if [[ -z $browser ]]; then
    echo "SKIPPED: no chromium to open the report in (apt-get install chromium)"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

status=0
XDG_STATE_HOME=$work/state "$exe" --cycle --kind int --cores 1-4 --seconds 2 --rounds 2 \
    --drill-error 2 --report "$work/run.html" >"$work/run.log" 2>&1 || status=$?
# The drilled core fails the run: 1.
[[ $status -eq 1 ]] || fail "the run ended with $status: $(cat "$work/run.log")"

# No network: a page that fetched anything would show it missing.
run_browser() {
    timeout 60 "$browser" --headless --no-sandbox --disable-gpu --no-first-run \
        --proxy-server=127.0.0.1:9 --proxy-bypass-list='<-loopback>' \
        --user-data-dir="$work/profile" "$@" "file://$work/run.html" 2>"$work/browser.log"
}
run_browser --dump-dom >"$work/dom.html" || fail "chromium could not open the report"
charts=$(grep -o '<svg ' "$work/dom.html" | wc -l)
[[ $charts -eq 4 ]] || fail "the browser drew $charts charts, not one per core (4)"
grep -q 'class="finding"' "$work/dom.html" || fail "the drilled error is not marked"
grep -q -- '--drill-error\|--seed' "$work/dom.html" || fail "the page has no replay line"

rm -f "$shot"
run_browser --screenshot="$shot" --window-size=1200,1600 || fail "no screenshot"
[[ $(stat -c %s "$shot") -gt 20000 ]] || fail "the screenshot $shot is all but empty"
echo "Screenshot: $shot"
