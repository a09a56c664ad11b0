#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the real program under Xvfb, drives it with xdotool as a user would, and checks the
# load it puts on the processors. The bounds leave room for a shared, busy machine: a loaded
# core shows at least half busy, a released one nearly idle.
#   run_window_test.sh <haldrix executable>
set -euo pipefail
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=private_display.sh
source "$here/private_display.sh"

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

# Between runs the window keeps its place and its load: check Core 1 and move the window, close
# it; the next run loads Core 1 at once, keeps its box checked and stands where it was left.
ini=$XDG_CONFIG_HOME/Haldrix/Haldrix.ini
start_program() {
    "$exe" >>"$work/haldrix.log" 2>&1 &
    app=$!
    pids+=("$app")
    window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$app" --name '^Haldrix$' |
        head -n1) || fail "the window did not appear"
    sleep 0.5
}
close_program() {
    python3 "$here/close_window.py" "$window"
    for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$app" 2>/dev/null && fail "the program did not end after its window closed"
    wait "$app" || fail "the program ended with status $?"
}
geometry() { # x y width height, in screen pixels
    xdotool getwindowgeometry "$window" |
        awk '/Position:/ { split($2, p, ",") } /Geometry:/ { split($2, g, "x") }
             END { print p[1], p[2], g[1], g[2] }'
}

start_program
click 43 65 # Core 1
xdotool windowmove "$window" 123 145
sleep 0.5
read -r left top _ <<<"$(geometry)"
close_program
grep -q '^Core1=1' "$ini" || fail "Core 1 checked, but not saved as checked"

start_program
resumed=$(cpu_busy_percent "$first_cpu")
[ "$resumed" -ge 50 ] || fail "restarted with Core 1 checked, CPU $first_cpu only $resumed% busy"
read -r left2 top2 _ <<<"$(geometry)"
[ "$left2 $top2" = "$left $top" ] || fail "left at $left, $top; restarted at $left2, $top2"
close_program
grep -q '^Core1=1' "$ini" || fail "Core 1 restored, but its box was not checked"
echo "restart test passed: Core 1 resumed at $resumed%, window at $left, $top"

# A 1920 x 1080 display at 200 % scale is a 960 x 540 desktop: the window comes up whole, on the
# first run and from a place saved on a larger desktop.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display2" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display2" ] && break; sleep 0.1; done
[ -s "$work/display2" ] || fail "the second Xvfb did not start"
export DISPLAY=:$(head -n1 "$work/display2") QT_SCALE_FACTOR=2
rm -f "$ini"
for run in first "saved at 1500, 900"; do
    start_program
    read -r x y w h <<<"$(geometry)"
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 1920 ] && [ $((y + h)) -le 1080 ] ||
        fail "$run run at 200 %: window at $x, $y, $w x $h on a 1920 x 1080 display"
    close_program
    sed -i 's/^Top=.*/Top=900/; s/^Left=.*/Left=1500/' "$ini"
done
echo "scaled desktop test passed: window whole at 200 %"
