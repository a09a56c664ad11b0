# SPDX-License-Identifier: GPL-3.0-or-later
# fish completion for haldrix: the modes, the options of the mode on the line and their values.

function __haldrix_mode
    set -l words (commandline -opc)
    for mode in --cycle --load --summarize --history
        if contains -- $mode $words
            echo $mode
            return
        end
    end
end

function __haldrix_in
    contains -- (__haldrix_mode) $argv
end

function __haldrix_no_mode
    test -z (__haldrix_mode)
end

complete -c haldrix -f
complete -c haldrix -s h -l help -n __haldrix_no_mode -d 'Print the options'
complete -c haldrix -s v -l version -n __haldrix_no_mode -d 'Print the version and the licence'
complete -c haldrix -l cycle -n __haldrix_no_mode -d 'Test the cores one at a time for wrong results'
complete -c haldrix -l load -n __haldrix_no_mode -x -d 'Load these cores, like 1,3,5-8'
complete -c haldrix -l summarize -n __haldrix_no_mode -x -a '(__fish_complete_directories)' \
    -d 'Tabulate the reports in this folder'
complete -c haldrix -l history -n __haldrix_no_mode -d 'List the kept runs and rank their cores'

set -l kinds spin int sse2 neon avx2 avx512 matrix isa cache memory coherence fft zstd crypto all
complete -c haldrix -l kind -n '__haldrix_in --cycle --load' -x -a "$kinds" -d 'The load kind'
complete -c haldrix -l drill-error -n '__haldrix_in --cycle --load' -x \
    -d 'Corrupt one block of this core on purpose'
complete -c haldrix -l seed -n '__haldrix_in --cycle --load' -x -d 'Replay the run of this seed'
complete -c haldrix -l pattern -n '__haldrix_in --cycle --load' -x -a 'steady bursts hops' \
    -d 'Steady load, bursts of load and rest, or hops from core to core'
complete -c haldrix -l format -n '__haldrix_in --cycle --load' -x -a 'text json' \
    -d 'Text for people, or one JSON object per event'
complete -c haldrix -l memory -n '__haldrix_in --cycle --load' -x \
    -d "The memory kind's buffer, like 256M or 1G"
complete -c haldrix -l format -n '__haldrix_in --summarize' -x -a 'text csv' \
    -d 'The table as text or CSV'
complete -c haldrix -l format -n '__haldrix_in --history' -x -a 'text json csv' \
    -d 'Tables as text, JSON, or the ranking as CSV'

complete -c haldrix -l seconds -n '__haldrix_in --cycle' -x -d "Seconds per core's turn, 1 to 86400"
complete -c haldrix -l rounds -n '__haldrix_in --cycle' -x -d 'Rounds over all the cores, 1 to 1000'
complete -c haldrix -l cores -n '__haldrix_in --cycle' -x -a all -d 'The cores to test, like 1,3,5-8'
complete -c haldrix -l stop-on-error -n '__haldrix_in --cycle' -d 'End the run at the first wrong result'
complete -c haldrix -l report -n '__haldrix_in --cycle --load' -r -F \
    -d "Write the run's report (.json, .csv or .html)"
complete -c haldrix -l metrics -n '__haldrix_in --cycle --load' -r -F \
    -d "Keep the metrics in Prometheus's text format"
complete -c haldrix -l budget -n '__haldrix_in --cycle' -x -d "The run's time, like 45m or 1h30m"
complete -c haldrix -l threads -n '__haldrix_in --cycle' -x -a '1 2' \
    -d 'Load one or both hardware threads of a core'
complete -c haldrix -l idle -n '__haldrix_in --cycle' -x -d 'Park every core this long after each turn'
complete -c haldrix -l order -n '__haldrix_in --cycle' -x -a 'ascending spread random' \
    -d "The order of a round's turns"
complete -c haldrix -l background -n '__haldrix_in --cycle' -x -a 'none light bursts full' \
    -d 'What the other cores compute meanwhile'
complete -c haldrix -l background-cores -n '__haldrix_in --cycle' -x -a all \
    -d 'The cores that carry the background, like 1,3,5-8'
complete -c haldrix -l retest -n '__haldrix_in --cycle' -x \
    -d 'Compute a wrong block again this many times'
complete -c haldrix -l all-at-once -n '__haldrix_in --cycle' \
    -d 'Load every chosen core together in each round'
complete -c haldrix -l vary-frequency -n '__haldrix_in --cycle' \
    -d "Step each turn's cores through their frequency limits"

complete -c haldrix -l for -n '__haldrix_in --load' -x -d 'Stop after this long, like 90s or 1h30m'
