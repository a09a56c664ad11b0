#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a throw-away prefix and completes command lines with the installed
# completions, as each shell finds them there: bash through bash-completion's loader, fish with
# `complete -C`, zsh in a real interactive zsh on a pseudo-terminal. The options each mode
# offers must be those `haldrix --help` lists under it, the kinds those the program knows.
# Exit status 77 (skipped) without bash-completion; fish and zsh are tested where installed.
#   completion_test.sh <build folder> <the built haldrix executable>
set -euo pipefail
build=$1
built=$2
bash_completion=/usr/share/bash-completion/bash_completion
[ -r "$bash_completion" ] || { echo "SKIP: bash-completion is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$work/usr" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "cmake --install"; }
share=$work/usr/share
# Files and folders for the options that take them.
files=$work/files
mkdir -p "$files/reports"
touch "$files/run.json" "$files/run.csv" "$files/notes.txt"

# What the program says: each mode's options, as --help lists them under the mode, and the kinds.
help=$(env -u DISPLAY -u WAYLAND_DISPLAY "$built" --help)
mode_options() {
    awk -v mode="$1" '
        /^  --/ { split($1, word, " "); in_mode = (word[1] == mode); next }
        /^  [^ ]/ || /^[^ ]/ { in_mode = 0 }
        in_mode && /^    --/ { print $1 }' <<<"$help" | sort -u | tr '\n' ' '
}
kinds=$("$built" --cycle --kind '?' 2>&1 | sed -n 's/.* is not one of //p' | tr -d ',' | tr ' ' '\n' |
    sort | tr '\n' ' ') || true
[ -n "$kinds" ] || fail "the program named no kinds"
cycle_options=$(mode_options --cycle)
load_options=$(mode_options --load)
summarize_options=$(mode_options --summarize)
[[ "$cycle_options" == *--retest* && "$load_options" == *--for* && "$summarize_options" == "--format " ]] ||
    fail "the modes' options could not be read from --help: '$cycle_options' '$load_options' '$summarize_options'"

# bash: the words as bash splits them (an = stands alone), the last one completed.
bash_complete() {
    env -i HOME="$work" PATH="$work/usr/bin:/usr/bin:/bin" XDG_DATA_DIRS="$share" \
        bash --norc --noprofile -c '
            source "$1" && cd "$2" && shift 2
            COMP_WORDS=("$@")
            COMP_CWORD=$(($# - 1))
            # The line as typed: no spaces around an =.
            COMP_LINE=$(printf "%s " "$@")
            COMP_LINE=${COMP_LINE% }
            COMP_LINE=${COMP_LINE// = /=}
            COMP_POINT=${#COMP_LINE}
            # What bash-completion does at the first Tab on a command it has no completion for.
            __load_completion haldrix || exit 3
            function=$(complete -p haldrix | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
            [ -n "$function" ] || exit 4
            "$function" haldrix "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
            [ ${#COMPREPLY[@]} = 0 ] || printf "%s\n" "${COMPREPLY[@]}"' \
        bash "$bash_completion" "$files" "$@" | sort | tr '\n' ' '
}

failures=0
expect() {
    local shell=$1 line=$2 expected=$3 got=$4
    if [ "$got" != "$expected" ]; then
        echo "FAIL: $shell completes '$line' to '$got', not '$expected'" >&2
        failures=$((failures + 1))
    fi
}

# Each line splits into words at its spaces; a trailing space completes an empty word.
while IFS='|' read -r line expected; do
    read -r -a words <<<"$line"
    [[ "$line" == *" " ]] && words+=("")
    expect bash "$line" "$expected" "$(bash_complete "${words[@]}")"
done <<EOF
haldrix --c|--cycle 
haldrix --|--cycle --help --history --load --summarize --version 
haldrix --history --|--format 
haldrix --history --format |csv json text 
haldrix --cycle --|$cycle_options
haldrix --load 1 --|$load_options
haldrix --summarize reports --|$summarize_options
haldrix --cycle --k|--kind 
haldrix --cycle --kind |$kinds
haldrix --cycle --kind a|all avx2 avx512 
haldrix --load 2 --kind = cr|crypto 
haldrix --cycle --rounds 2 --r|--report --retest 
haldrix --cycle --budget 1h --se|--seed 
haldrix --cycle --seconds 5 --b|--background --background-cores 
haldrix --cycle --format |json text 
haldrix --summarize reports --format |csv text 
haldrix --load 1 --pattern |bursts hops steady 
haldrix --cycle --threads |1 2 
haldrix --cycle --report |reports run.csv run.json 
haldrix --cycle --metrics |notes.txt reports run.csv run.json 
haldrix --summarize |reports 
haldrix --cycle --seconds |
EOF

if command -v fish >/dev/null; then
    fish_complete() {
        # fish loads a command's completion only for a command on the PATH.
        (cd "$files" && env -i HOME="$work" PATH="$work/usr/bin:/usr/bin:/bin" fish -c \
            "set -p fish_complete_path $share/fish/vendor_completions.d; complete -C '$1'") |
            cut -f1 | sort | tr '\n' ' '
    }
    while IFS='|' read -r line expected; do
        expect fish "$line" "$expected" "$(fish_complete "$line")"
    done <<EOF
haldrix --c|--cycle 
haldrix --cycle --k|--kind 
haldrix --cycle --kind |$kinds
haldrix --summarize reports --format |csv text 
haldrix --history --format |csv json text 
haldrix --load 1 --f|--for --format 
haldrix --cycle --pattern b|bursts 
EOF
else
    echo "note: fish is not installed, its completion is not tried"
fi

# zsh offers its kinds from a list of its own.
zsh_kinds=$(sed -n 's/^local -a kinds=(\(.*\))$/\1/p' "$share/zsh/vendor-completions/_haldrix" | tr ' ' '\n' |
    sort | tr '\n' ' ')
expect zsh "--kind" "$kinds" "$zsh_kinds"

if command -v zsh >/dev/null; then
    # Types the line and a Tab into an interactive zsh, then a key whose widget writes the
    # line as completion left it to a file; the file's appearance ends the wait.
    zsh_complete() {
        local out=$work/zsh-line
        rm -f "$out"
        env -i HOME="$work" PATH=/usr/bin:/bin TERM=dumb timeout 20 zsh -f -c '
            zmodload zsh/zpty
            zpty shell zsh -f -i
            zpty -w shell "fpath=($2 \$fpath); autoload -Uz compinit; compinit -u -d $3/zcompdump"
            zpty -w shell "write-line() { print -r -- \"\$BUFFER\" >$3/zsh-line.part && mv $3/zsh-line.part $1; }"
            zpty -w shell "zle -N write-line; bindkey \"^T\" write-line"
            zpty -w -n shell "$4"$'"'"'\t\x14'"'"'
            while [ ! -e "$1" ]; do zpty -r -t shell >/dev/null || sleep 0.1; done
            zpty -d shell' \
            zsh "$out" "$share/zsh/vendor-completions" "$work" "$1" >/dev/null 2>&1 || true
        cat "$out" 2>/dev/null || echo "(no line)"
    }
    while IFS='|' read -r line expected; do
        expect zsh "$line" "$expected" "$(zsh_complete "$line")"
    done <<EOF
haldrix --c|haldrix --cycle 
haldrix --cycle --k|haldrix --cycle --kind=
haldrix --cycle --kind=cr|haldrix --cycle --kind=crypto 
haldrix --summarize reports --f|haldrix --summarize reports --format=
haldrix --load 1 --p|haldrix --load 1 --pattern=
EOF
else
    echo "note: zsh is not installed, its completion is not tried"
fi

[ "$failures" = 0 ] || fail "$failures completions were wrong"
echo "ok: the installed completions complete the options, kinds, values and files"
