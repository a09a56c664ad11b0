#!/usr/bin/env bash
# Starts the real program under Xvfb, drives it with xdotool as a user would, and checks the
# load it puts on the processors. The bounds leave room for a shared, busy machine: a loaded
# core shows at least half busy, a released one nearly idle.
#   run_window_test.sh <haldrix executable>
set -euo pipefail
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    [ -s "$work/haldrix.log" ] && tail -n 40 "$work/haldrix.log" >&2
    exit 1
}

export HOME=$work XDG_CONFIG_HOME=$work/.config XDG_DATA_HOME=$work/.local/share
export XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=xcb
mkdir -m 700 "$XDG_RUNTIME_DIR"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=:$(head -n1 "$work/display")

"$exe" >"$work/haldrix.log" 2>&1 &
app=$!
pids+=("$app")
window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$app" --name '^Haldrix$' | head -n1) ||
    fail "the window did not appear"
sleep 0.5

# Started styled: a missing style or a failed start-up shows an error box, and the log window
# stays hidden until something goes wrong.
if xdotool search --all --onlyvisible --pid "$app" --name ' - Error' >/dev/null; then
    fail "an error box appeared at start-up"
fi
if xdotool search --all --onlyvisible --pid "$app" --name '^Log$' >/dev/null; then
    fail "the log window opened at start-up"
fi

ticks_per_second=$(getconf CLK_TCK)
process_ticks() { awk '{ print $14 + $15 }' "/proc/$app/stat"; }
# Busy share of the processors the program may use, in whole processors, over one second.
cores_busy() {
    local before after
    before=$(process_ticks)
    sleep 1
    after=$(process_ticks)
    echo $(((after - before) * 100 / ticks_per_second))
}
first_cpu=$(taskset -pc "$app" | sed 's/.*: //; s/[-,].*//')
cpu_busy_percent() { # of one CPU, from /proc/stat
    local a b
    a=$(awk -v c="cpu$1" '$1 == c { print $2+$3+$4+$7+$8+$9, $2+$3+$4+$5+$6+$7+$8+$9 }' /proc/stat)
    sleep 1
    b=$(awk -v c="cpu$1" '$1 == c { print $2+$3+$4+$7+$8+$9, $2+$3+$4+$5+$6+$7+$8+$9 }' /proc/stat)
    read -r busy0 total0 <<<"$a"
    read -r busy1 total1 <<<"$b"
    echo $(((busy1 - busy0) * 100 / (total1 - total0)))
}
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.3; }

idle=$(cores_busy)
[ "$idle" -lt 30 ] || fail "busy before any box was checked: $idle% of a processor"

click 43 65 # Core 1
load=$(cpu_busy_percent "$first_cpu")
[ "$load" -ge 50 ] || fail "Core 1 checked, CPU $first_cpu only $load% busy"
one=$(cores_busy)
[ "$one" -ge 50 ] && [ "$one" -le 130 ] || fail "Core 1 checked: program uses $one% of a processor"

click 195 133 # Test all
count=$(nproc)
all=$(cores_busy)
[ "$all" -ge $((count * 50)) ] || fail "Test all: $all% busy on $count processors"

click 195 164 # Stop all tests
sleep 0.3
stopped=$(cores_busy)
[ "$stopped" -lt 30 ] || fail "Stop all tests: still $stopped% of a processor"

# Window and box titles are exactly the program's own: the window system appends nothing.
title_of() { xprop -id "$1" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }
[ "$(title_of "$window")" = "Haldrix" ] || fail "window title: $(xprop -id "$window" _NET_WM_NAME)"
monitors=(gnome-system-monitor plasma-systemmonitor xfce4-taskmanager mate-system-monitor lxtask qps)
if ! command -v "${monitors[@]}" >/dev/null && [ ! -e /usr/bin/gnome-system-monitor ]; then
    click 195 397 # Task Manager: with none installed, it explains that in an error box
    box=$(timeout 10 xdotool search --all --sync --onlyvisible --pid "$app" --name '^Haldrix - Error' |
        head -n1) || fail "no error box for a missing task manager"
    [ "$(title_of "$box")" = "Haldrix - Error" ] || fail "error box title: $(xprop -id "$box" _NET_WM_NAME)"
    python3 "$here/close_window.py" "$box"
    for _ in $(seq 50); do xdotool search --all --onlyvisible --pid "$app" --name '^Haldrix - Error' >/dev/null || break; sleep 0.1; done
fi

python3 "$here/close_window.py" "$window"
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "the program did not end after its window closed"
wait "$app" || fail "the program ended with status $?"
echo "window test passed: idle $idle%, Core 1 $one% (CPU $first_cpu at $load%), all $all%, stopped $stopped%"
