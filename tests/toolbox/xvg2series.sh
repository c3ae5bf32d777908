#!/bin/sh
# examples/xvg2series: a GROMACS .xvg file in nm becomes one value per line in Å, and a file it
# can't use is refused with a message on standard error, status 1 and nothing on standard output.
here=$(cd "$(dirname "$0")" && pwd)
tool="$here/../../examples/xvg2series"
. "$here/common.sh"

# The fixture holds comments, @ lines, a blank line, a tab-separated line with a third column,
# an exponent, an integer and a Windows line end; its expected output is nm x 10 by hand.
if sh "$tool" "$here/data/dist.xvg" > "$scratch/out" 2> "$scratch/err"; then
    cmp -s "$scratch/out" "$here/data/dist.expected" || fail "dist.xvg: output differs from dist.expected"
    [ -s "$scratch/err" ] && fail "dist.xvg: wrote to standard error"
else
    fail "dist.xvg: status $?"
fi

# Refused files: name | content written to the file (with \n escapes, or "-" for no file) | message.
mkdir "$scratch/a_directory"
while IFS='|' read -r name content message; do
    file="$scratch/$name"
    [ "$content" = "-" ] || printf '%b' "$content" > "$file"
    (cd "$scratch" && sh "$tool" "$name") > "$scratch/out" 2> "$scratch/err"
    status=$?
    [ "$status" -eq 1 ] || fail "$name: status $status, expected 1"
    [ -s "$scratch/out" ] && fail "$name: wrote to standard output"
    printf '%s\n' "$message" | cmp -s - "$scratch/err" || fail "$name: message '$(cat "$scratch/err")'"
done <<'CASES'
missing.xvg|-|xvg2series: can't read 'missing.xvg'
a_directory|-|xvg2series: can't read 'a_directory'
empty.xvg||xvg2series: 'empty.xvg' has no data lines
comments_only.xvg|# gmx distance\n@TYPE xy\n\n|xvg2series: 'comments_only.xvg' has no data lines
word_in_distance.xvg|@TYPE xy\n0.0 0.41\n0.2 nan\n|xvg2series: 'word_in_distance.xvg' line 3: the second column isn't a number
no_second_column.xvg|0.0 0.41\n0.2\n|xvg2series: 'no_second_column.xvg' line 2: the second column isn't a number
partly_a_number.xvg|0.0 0.41abc\n|xvg2series: 'partly_a_number.xvg' line 1: the second column isn't a number
two_data_sets.xvg|0.0 0.41\n&\n0.0 0.52\n|xvg2series: 'two_data_sets.xvg' line 2: the second column isn't a number
CASES

# Without exactly one file name it prints its usage.
sh "$tool" > "$scratch/out" 2> "$scratch/err"
status=$?
if [ "$status" -ne 1 ] || ! grep -q '^Usage: xvg2series FILE.xvg' "$scratch/err"; then
    fail "no argument: status $status, expected 1 and the usage line"
fi

[ "$failed" -eq 0 ] && echo "xvg2series: all cases passed"
exit "$failed"
