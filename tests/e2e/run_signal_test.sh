#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Ends the real program under Xvfb by signal, as kill, Ctrl+C in its terminal and the end of its
# session do: it closes as when the user closes its window, saves both windows and ends with
# status 0. A second signal while it closes ends it at once. A stability test on the command line
# that a signal or a closed pipe stops ends with status 4, its journal ended as stopped; a
# misspelt option opens no window, display or not.
#   run_signal_test.sh <haldrix executable>
set -euo pipefail
exe=$1
# shellcheck source=private_display.sh
source "$(dirname "$0")/private_display.sh"
ini=$XDG_CONFIG_HOME/Haldrix/Haldrix.ini

# A job started with & in a script ignores SIGINT; a program started from a terminal does not.
# Further arguments go to env.
start_program() {
    env --default-signal "$@" "$exe" >>"$work/haldrix.log" 2>&1 &
    app=$!
    pids+=("$app")
    window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$app" --name '^Haldrix$' |
        head -n1) || fail "the window did not appear"
    sleep 0.5
}
# Sets status to the program's exit status once it has ended, or to "running" after five
# seconds. Not in a subshell: only this shell can wait for the program.
await_end() {
    for _ in $(seq 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
    status=running
    kill -0 "$app" 2>/dev/null && return
    status=0
    wait "$app" || status=$?
}
# A key of a section of the settings file.
setting() {
    awk -F= -v section="[$1]" -v key="$2" '
        /^\[/ { inside = (tolower($0) == tolower(section)) }
        inside && tolower($1) == tolower(key) { print $2; exit }' "$ini"
}

# Every thread holds the three signals back (SigBlk has bits 1, 2 and 15), so none of them,
# a worker or one of Qt's, ends the program the moment a signal reaches it.
start_program
xdotool mousemove --window "$window" 43 65 click 1 # Core 1: its worker thread exists now
sleep 0.3
for status in /proc/"$app"/task/*/status; do
    blocked=$(awk '/^SigBlk:/ { print $2 }' "$status")
    (((16#$blocked & 16#4003) == 16#4003)) ||
        fail "thread $(basename "$(dirname "$status")") does not hold the signals back: SigBlk $blocked"
done
threads=$(find /proc/"$app"/task -mindepth 1 -maxdepth 1 | wc -l)
kill -TERM "$app"
await_end
[ "$status" = 0 ] || fail "the first run did not end normally on SIGTERM: $status"

row=0
for signal in TERM INT HUP; do
    rm -f "$ini"
    start_program
    xdotool mousemove --window "$window" 43 65 click 1 # Core 1
    left=$((100 + 40 * row)) top=$((120 + 30 * row))
    xdotool windowmove "$window" "$left" "$top"
    sleep 0.5
    kill -"$signal" "$app"
    await_end
    [ "$status" = 0 ] || fail "SIG$signal: the program ended with status $status"
    [ -f "$ini" ] || fail "SIG$signal: nothing was saved"
    [ "$(setting FrmMain Core1)" = 1 ] || fail "SIG$signal: Core 1 checked, but not saved as checked"
    [ "$(setting FrmMain Left) $(setting FrmMain Top)" = "$left $top" ] ||
        fail "SIG$signal: moved to $left, $top; saved $(setting FrmMain Left), $(setting FrmMain Top)"
    [ -n "$(setting frmLog Width)" ] || fail "SIG$signal: the log window did not save itself"
    row=$((row + 1))
done
echo "signal test passed: SIGTERM, SIGINT and SIGHUP end normally; $threads threads hold them"

# Started as nohup starts it, the program outlives the end of its session.
start_program --ignore-signal=HUP
kill -HUP "$app"
sleep 1
kill -0 "$app" 2>/dev/null || fail "started ignoring SIGHUP, yet ended by it"
kill -TERM "$app"
await_end
[ "$status" = 0 ] || fail "started ignoring SIGHUP, then SIGTERM: status $status"

# A close that hangs: the settings file has become a pipe that no one writes, so saving waits
# for ever. The second signal ends the program at once, as that signal does.
start_program
rm -f "$ini"
mkfifo "$ini"
kill -TERM "$app"
sleep 1
kill -0 "$app" 2>/dev/null || fail "the close did not hang on the settings pipe"
kill -INT "$app"
await_end
rm -f "$ini"
[ "$status" = $((128 + 2)) ] || fail "a second signal while closing: status $status, not 130"
echo "second signal test passed: a hung close ends at once on SIGINT"

# The last line of the newest journal of the command-line runs.
last_journal_line() {
    find "$work/.local/state/Haldrix/runs" -name 'run-*.jsonl' -printf '%T@ %p\n' | sort -n |
        tail -n 1 | cut -d' ' -f2- | xargs tail -n 1
}
for signal in TERM INT HUP; do
    env --default-signal "$exe" --cycle --kind int --seconds 5 --cores 1,2 >"$work/cycle.log" 2>&1 &
    app=$!
    pids+=("$app")
    for _ in $(seq 100); do grep -q '^Core 1 ' "$work/cycle.log" && break; sleep 0.1; done
    kill -"$signal" "$app"
    await_end
    [ "$status" = 4 ] || fail "--cycle stopped by SIG$signal: status $status, not 4"
    grep -q '^Run stopped: no wrong results; core 1 cut short, core 2 skipped$' "$work/cycle.log" ||
        fail "--cycle stopped by SIG$signal: $(tail -n 1 "$work/cycle.log")"
    last_journal_line | grep -q '"outcome":"stopped"' || fail "SIG$signal: the journal did not end stopped"
done
"$exe" --cycle --kind int --seconds 5 --cores 1,2 --format json 2>"$work/cycle.log" |
    head -n 1 >"$work/first.json" && codes=("${PIPESTATUS[@]}") || codes=("${PIPESTATUS[@]}")
[ "${codes[0]}" = 4 ] || fail "--cycle | head -n 1: status ${codes[0]}, not 4: $(cat "$work/cycle.log")"
grep -q '"event":"start"' "$work/first.json" || fail "head read no start event: $(cat "$work/first.json")"
grep -q '^haldrix: standard output is closed; stopping the run$' "$work/cycle.log" ||
    fail "the closed pipe went untold: $(cat "$work/cycle.log")"
last_journal_line | grep -q '"outcome":"stopped"' || fail "| head: the journal did not end stopped"
echo "mode signal test passed: SIGTERM, SIGINT, SIGHUP and a closed pipe stop --cycle with status 4"

status=0
"$exe" --cylce 2>"$work/typo.log" || status=$?
[ "$status" = 2 ] || fail "--cylce with a display: status $status, not 2"
[ "$(cat "$work/typo.log")" = "haldrix: unknown option --cylce; did you mean --cycle?" ] ||
    fail "--cylce with a display: $(cat "$work/typo.log")"
echo "typo test passed: --cylce is refused with a display"
