#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the start-up benchmark under a private Xvfb: the plain Qt window first (the base of the
# ratios), then the plain window wearing the program's style sheet, then the program itself.
#   bench/run_startup_bench.sh <build folder> [starts] [name=command ...]
set -euo pipefail
build=$(cd "$1" && pwd)
starts=${2:-10}
shift $(($# < 2 ? $# : 2))
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$work/display") QT_QPA_PLATFORM=xcb
"$build/bench/startup_bench" "$starts" \
    "plain Qt window=$build/bench/plain_window" \
    "plain window + style sheet=$build/bench/plain_window $root/resources/styles/Amakrits.qss" \
    "Haldrix=$build/haldrix" "$@"
