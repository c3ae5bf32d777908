#!/usr/bin/env bash
# rewrite_expected.sh on a scratch copy of the case table, never on the tree's own: outputs made
# wrong or removed come back as the program gives them, the standard error and the distribution
# file with them; a file already right is not touched; a row whose status is wrong is named and
# fails the rewrite; a case that can't be made is left as it was, with its reason; a name that
# is no row is refused.
# usage: rewrite_expected_test.sh PROGRAM
set -u
program=$1
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/tests"
cp -R "$here" "$scratch/tests/cli"
ln -s "$here/../../examples" "$scratch/examples"
cli=$scratch/tests/cli
failed=0
fail() { echo "FAIL: $1"; failed=1; }

cp -R "$cli/expected" "$scratch/original"
echo "a line the program never printed" >> "$cli/expected/d_takes_help.out"
echo 0 > "$cli/expected/d_takes_help.distr"
rm "$cli/expected/help.out"
echo "ionlock: a warning the program never gave" > "$cli/expected/warn_time_unit.err"
touch -d '2000-01-01' "$cli/expected/no_arguments.out"
# A row whose status the program doesn't give: its output is right, the row is not.
sed -i 's/^version  *0 /version 1 /' "$cli/cases"
grep -q '^version 1 ' "$cli/cases" || fail "the scratch copy of the row 'version' was not changed"
# A case that can't be made here, as a run script says when the machine lacks what it needs.
printf 'cannot_be_made 0 -h\n' >> "$cli/cases"
printf 'echo "no such thing on this machine" > case.skip\nexit 77\n' > "$cli/run/cannot_be_made.sh"
echo "stale" > "$cli/expected/cannot_be_made.out"

bash "$cli/rewrite_expected.sh" "$program" d_takes_help help warn_time_unit no_arguments version cannot_be_made \
    no_such_row \
    > "$scratch/log" 2>&1
status=$?
[ "$status" = 1 ] || fail "status $status, expected 1 (a row still fails)"
for file in d_takes_help.out d_takes_help.distr help.out warn_time_unit.err warn_time_unit.out no_arguments.out \
            version.out; do
    cmp -s "$cli/expected/$file" "$scratch/original/$file" || fail "expected/$file is not what the program gives"
done
[ "$(stat -c %Y "$cli/expected/no_arguments.out")" = "$(date -d '2000-01-01' +%s)" ] ||
    fail "expected/no_arguments.out, already right, was written"
[ "$(cat "$cli/expected/cannot_be_made.out")" = stale ] || fail "the output of a skipped case was written"
for line in "rewritten: expected/d_takes_help.out" "rewritten: expected/d_takes_help.distr" \
            "new: expected/help.out" "rewritten: expected/warn_time_unit.err" "cannot_be_made: no such thing on this machine: left as it is" \
            "version still fails with the outputs rewritten:" "no case 'no_such_row' in $cli/cases" \
            "4 files rewritten; review them with: git diff -- $cli/expected" \
            "still failing: version no_such_row"; do
    grep -qxF -- "$line" "$scratch/log" || fail "no line '$line' in its report"
done
grep -q "exit status 0, expected 1" "$scratch/log" || fail "the failing row's reason is not shown"
# Nothing outside expected/ changed: the rows and scripts are a person's to change.
diff -r -x expected -x cases -x cannot_be_made.sh "$here" "$cli" > /dev/null || fail "files outside expected/ changed"

if [ "$failed" != 0 ]; then
    echo "its report:"
    cat "$scratch/log"
fi
exit "$failed"
