#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the manual page: man renders it without a warning at two widths, lexgrog reads its
# name line, and its OPTIONS list exactly the options that `haldrix --help` lists. Exit status
# 77 (skipped) without man-db.
#   manpage_test.sh <source folder> <the built haldrix executable>
set -euo pipefail
source=$1
built=$2
page=$source/packaging/haldrix.1
for tool in man lexgrog; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool (man-db) is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

for width in 80 120; do
    MANWIDTH=$width man --warnings -E UTF-8 -l "$page" >"$work/page.txt" 2>"$work/warnings.txt" ||
        fail "man cannot render the page"
    [ ! -s "$work/warnings.txt" ] || { cat "$work/warnings.txt" >&2; fail "man warns at width $width"; }
done
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES ENVIRONMENT EXAMPLES "SEE ALSO"; do
    grep -qx "$section" "$work/page.txt" || fail "the page has no $section section"
done
lexgrog "$page" >"$work/lexgrog.txt" || fail "lexgrog cannot read the name line: $(cat "$work/lexgrog.txt")"
grep -q '"haldrix - ' "$work/lexgrog.txt" || fail "lexgrog reads: $(cat "$work/lexgrog.txt")"

# The options are the tags of the OPTIONS section's items (the line after each .TP), up to the
# next section; the help's are the words that begin its option lines.
awk '/^\.SH / { in_options = ($2 == "OPTIONS") } in_options && tag { print } { tag = /^\.TP/ }' "$page" |
    sed 's/\\-/-/g' | grep -oE '(^|[^a-z-])--?[a-z][a-z-]*' | grep -oE -- '--?[a-z][a-z-]*' |
    sort -u >"$work/page-options"
env -u DISPLAY -u WAYLAND_DISPLAY "$built" --help >"$work/help.txt" || fail "--help failed"
grep -E '^ +-' "$work/help.txt" | sed -E 's/^ +//; s/  .*//; s/, / /g' | tr ' ' '\n' |
    grep -E -- '^--?[a-z]' | sort -u >"$work/help-options"
[ "$(wc -l <"$work/help-options")" -ge 20 ] || fail "too few options read from --help: $(cat "$work/help-options")"
diff -u "$work/help-options" "$work/page-options" >"$work/diff" ||
    { cat "$work/diff" >&2; fail "the page's options (+) differ from --help's (-)"; }
echo "ok: the manual page renders cleanly and lists the $(wc -l <"$work/help-options") options of --help"
