#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# node-problem-detector's custom plugin for Haldrix: a short stability test of every core of
# the node, whose status and first line of output the plugin monitor reads. haldrix-monitor.json
# beside it is the monitor's rule; install both under /config (plugin/haldrix-check.sh). The
# arguments replace the test's own options, `--kind int --budget 5m --rounds 1`; keep the rule's
# timeout above the budget, plus a few seconds for the goldens.
# Status: 0 every core computed right, 1 a core failed, 2 (unknown) no verdict: the test could
# not run (haldrix's 2 or 3), ended before it had checked every core (its 4: stopped, or a core
# short of its processor), or ran a kind that checks nothing.
[ $# -gt 0 ] || set -- --kind int --budget 5m --rounds 1
events=$(haldrix --cycle "$@" --format json 2>/dev/null)
status=$?
end=$(printf '%s\n' "$events" | grep '"event":"end"' | tail -n 1)
case $status in
0)
    # An unchecked run ends with 0 as well, but proves nothing.
    case $end in
    *'"outcome":"passed"'*)
        echo "Every core computed right"
        exit 0
        ;;
    esac
    echo "The stability test ended before it checked every core"
    exit 2
    ;;
1)
    cores=$(printf '%s\n' "$events" | grep '"event":"result"' |
        grep -E '"outcome":"(failed|machine check)"' | sed 's/.*"core":\([0-9]*\).*/\1/' |
        sort -nu | paste -sd, -)
    case $cores in
    *,*) echo "Cores $cores failed the stability test: wrong results or machine checks" ;;
    *) echo "Core ${cores:-?} failed the stability test: a wrong result or a machine check" ;;
    esac
    exit 1
    ;;
4)
    echo "The stability test ended before it checked every core"
    exit 2
    ;;
*)
    echo "The stability test could not run (haldrix ended with $status)"
    exit 2
    ;;
esac
