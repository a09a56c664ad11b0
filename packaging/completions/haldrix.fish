# SPDX-License-Identifier: GPL-3.0-or-later
# fish completion for haldrix: the modes, the options of the mode on the line and their values.

function __haldrix_mode
    set -l words (commandline -opc)
    for mode in --cycle --load --summarize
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

set -l kinds spin int sse2 neon avx2 avx512 matrix fft zstd crypto all
complete -c haldrix -l kind -n '__haldrix_in --cycle --load' -x -a "$kinds" -d 'The load kind'
complete -c haldrix -l drill-error -n '__haldrix_in --cycle --load' -x \
    -d 'Corrupt one block of this core on purpose'
complete -c haldrix -l seed -n '__haldrix_in --cycle --load' -x -d 'Replay the run of this seed'
complete -c haldrix -l pattern -n '__haldrix_in --cycle --load' -x -a 'steady bursts' \
    -d 'Steady load, or bursts of load and rest'
complete -c haldrix -l format -n '__haldrix_in --cycle --load' -x -a 'text json' \
    -d 'Text for people, or one JSON object per event'
complete -c haldrix -l format -n '__haldrix_in --summarize' -x -a 'text csv' \
    -d 'The table as text or CSV'

complete -c haldrix -l seconds -n '__haldrix_in --cycle' -x -d "Seconds per core's turn, 1 to 86400"
complete -c haldrix -l rounds -n '__haldrix_in --cycle' -x -d 'Rounds over all the cores, 1 to 1000'
complete -c haldrix -l cores -n '__haldrix_in --cycle' -x -d 'The cores to test, like 1,3,5-8'
complete -c haldrix -l stop-on-error -n '__haldrix_in --cycle' -d 'End the run at the first wrong result'
complete -c haldrix -l report -n '__haldrix_in --cycle' -r -F -d "Write the run's report (.json or .csv)"
complete -c haldrix -l metrics -n '__haldrix_in --cycle' -r -F \
    -d "Keep the metrics in Prometheus's text format"
complete -c haldrix -l budget -n '__haldrix_in --cycle' -x -d "The run's time, like 45m or 1h30m"
complete -c haldrix -l threads -n '__haldrix_in --cycle' -x -a '1 2' \
    -d 'Load one or both hardware threads of a core'
complete -c haldrix -l idle -n '__haldrix_in --cycle' -x -d 'Park every core this long after each turn'
complete -c haldrix -l order -n '__haldrix_in --cycle' -x -a 'ascending spread random' \
    -d "The order of a round's turns"
complete -c haldrix -l retest -n '__haldrix_in --cycle' -x \
    -d 'Compute a wrong block again this many times'

complete -c haldrix -l for -n '__haldrix_in --load' -x -d 'Stop after this long, like 90s or 1h30m'
