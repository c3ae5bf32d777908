#!/bin/sh
# man/ionlock.1 renders without a single groff warning, names the version that the program
# prints, and its OPTIONS section has an entry for every option of the program's help text, with
# the default that the help text states.
# Usage: man_page.sh IONLOCK_BINARY
here=$(cd "$(dirname "$0")" && pwd)
page="$here/../../man/ionlock.1"
ionlock=$1
. "$here/common.sh"

need groff

warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
status=$?
[ "$status" -eq 0 ] || fail "groff ended with status $status"
[ -z "$warnings" ] || fail "groff warned: $warnings"

# The page's header names the version that the program prints.
version=$("$ionlock" --version | tail -n 1)
grep -q "^\.TH IONLOCK 1 [^ ]* \"$version\" " "$page" || fail "the .TH line doesn't name '$version'"

# Wide lines keep each option's description on the line after its tag (or on the tag's line).
options=$(groff -man -Tutf8 -rLL=300n -P-cbou "$page" 2> /dev/null | sed -n '/^OPTIONS$/,/^EXIT STATUS$/p')
help=$("$ionlock" -h | grep '^  -')
[ -n "$help" ] || fail "no option lines in the output of '$ionlock -h'"

printf '%s\n' "$help" | while read -r option rest; do
    entry=$(printf '%s\n' "$options" | awk -v o="$option" '/^       -/ && $1 == o { print; getline; print; exit }')
    if [ -z "$entry" ]; then
        echo "FAIL: $option has no entry in OPTIONS"
        exit 1
    fi
    default=$(printf '%s\n' "$rest" | sed -n 's/.*Default is \([0-9.]*\( and [0-9.]*\)*\).*/\1/p')
    if [ -n "$default" ] && ! printf '%s\n' "$entry" | grep -qF "Default: $default."; then
        echo "FAIL: $option: the help text gives the default $default, the manual page: $entry"
        exit 1
    fi
done || failed=1

[ "$failed" -eq 0 ] && echo "man page: renders cleanly, $(printf '%s\n' "$help" | wc -l) options with their defaults"
exit "$failed"
