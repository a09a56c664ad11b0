# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for haldrix: the options of the mode on the line, the values they take, and
# files for --report and --metrics, folders for --summarize.

_haldrix() {
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
    --kind)
        COMPREPLY=($(compgen -W 'spin int sse2 neon avx2 avx512 matrix isa cache memory coherence fft zstd crypto all' \
            -- "$cur"))
        return
        ;;
    --pattern)
        COMPREPLY=($(compgen -W 'steady bursts hops' -- "$cur"))
        return
        ;;
    --order)
        COMPREPLY=($(compgen -W 'ascending spread random' -- "$cur"))
        return
        ;;
    --background)
        COMPREPLY=($(compgen -W 'none light bursts full' -- "$cur"))
        return
        ;;
    --threads)
        COMPREPLY=($(compgen -W '1 2' -- "$cur"))
        return
        ;;
    --format)
        if [[ " ${words[*]} " == *" --summarize "* ]]; then
            COMPREPLY=($(compgen -W 'text csv' -- "$cur"))
        elif [[ " ${words[*]} " == *" --history "* ]]; then
            COMPREPLY=($(compgen -W 'text json csv' -- "$cur"))
        else
            COMPREPLY=($(compgen -W 'text json' -- "$cur"))
        fi
        return
        ;;
    --report)
        _filedir '@(json|csv|html)'
        return
        ;;
    --metrics)
        _filedir
        return
        ;;
    --summarize)
        _filedir -d
        return
        ;;
    # Numbers, durations, core lists and seeds: nothing to offer.
    --load | --cores | --background-cores | --seconds | --rounds | --budget | --for | --idle | --retest | \
        --drill-error | --seed)
        return
        ;;
    esac
    $split && return

    [[ $cur == -* ]] || return
    local options
    if [[ " ${words[*]} " == *" --cycle "* ]]; then
        options='--kind --seconds --rounds --cores --stop-on-error --report --metrics --budget
            --drill-error --seed --format --threads --idle --pattern --order --retest --memory
            --all-at-once --vary-frequency --background --background-cores'
    elif [[ " ${words[*]} " == *" --load "* ]]; then
        options='--kind --for --drill-error --seed --format --pattern --memory --report --metrics'
    elif [[ " ${words[*]} " == *" --summarize "* || " ${words[*]} " == *" --history "* ]]; then
        options='--format'
    else
        options='--cycle --load --summarize --history --help --version'
    fi
    # An option may be given once: those on the line already are not offered again.
    local word given=()
    for word in "${words[@]:1:cword-1}"; do
        [[ $word == --* ]] && given+=("${word%%=*}")
    done
    # --budget sets the seconds per core: one of the two.
    [[ " ${given[*]} " == *" --budget "* ]] && given+=(--seconds)
    [[ " ${given[*]} " == *" --seconds "* ]] && given+=(--budget)
    local option offered=()
    for option in $options; do
        [[ " ${given[*]} " == *" $option "* ]] || offered+=("$option")
    done
    COMPREPLY=($(compgen -W "${offered[*]}" -- "$cur"))
} &&
    complete -F _haldrix haldrix
