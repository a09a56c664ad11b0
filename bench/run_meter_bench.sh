#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the meter benchmark under a private Xvfb, where its window can be unmapped as a window
# manager unmaps a minimised window.
#   bench/run_meter_bench.sh <build folder>
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$work/display") QT_QPA_PLATFORM=xcb
"$build/bench/meter_bench"
