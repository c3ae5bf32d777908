#!/usr/bin/env bash
# Rewrites the case table's expected outputs from what the program gives now, for a change of
# behaviour that was reviewed: never from CI, where a test that writes its own expectation could
# not fail. Each case named (every row of cases when none is) runs as its test runs it; its
# standard output replaces expected/NAME.out, its standard error expected/NAME.err and the file
# it wrote after -d expected/NAME.distr, each where that file exists (a case that is to expect
# warnings gets an empty expected/NAME.err first). A row without expected/NAME.out gets one:
# check it line by line against the rules it must obey before committing it.
#
# Only expected/ is written. A case that still fails once its outputs are rewritten (its exit
# status is not the row's, it wrote to standard error without an expected/NAME.err, its check
# script failed) is named, and
# the script ends with status 1: the row, or the program, is for a person to change. A case that
# can't be made on this machine is skipped with its reason, and its files stay as they are.
#
# usage: rewrite_expected.sh PROGRAM [NAME...]
# then:  git diff -- tests/cli/expected
set -u
[ $# -ge 1 ] || { echo "usage: $0 PROGRAM [NAME...]" >&2; exit 2; }
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
[ -x "$program" ] || { echo "$1 is not an executable program" >&2; exit 2; }
shift
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -eq 0 ]; then
    set -- $(awk '/^[^#]/ { print $1 }' "$here/cases")
fi

outputs=$(mktemp -d)
trap 'rm -rf "$outputs"' EXIT
rewritten=0
still_failing=()
for name in "$@"; do
    if ! awk -v n="$name" '$1 == n { found = 1 } END { exit !found }' "$here/cases"; then
        echo "no case '$name' in $here/cases"
        still_failing+=("$name")
        continue
    fi
    rm -f "$outputs/$name.out" "$outputs/$name.err" "$outputs/$name.distr"
    report=$(CLI_CASE_OUTPUTS=$outputs bash "$here/run_case.sh" "$program" "$name" 2>&1)
    if [ $? = 77 ]; then
        echo "$name: ${report#skipped: }: left as it is"
        continue
    fi
    if [ ! -f "$outputs/$name.out" ]; then
        printf '%s: the run left no output:\n%s\n' "$name" "$report"
        still_failing+=("$name")
        continue
    fi
    for kind in out err distr; do
        [ -f "$outputs/$name.$kind" ] || continue
        target=$here/expected/$name.$kind
        if ! cmp -s "$outputs/$name.$kind" "$target"; then
            [ -f "$target" ] && echo "rewritten: expected/$name.$kind" || echo "new: expected/$name.$kind"
            cp "$outputs/$name.$kind" "$target"
            rewritten=$((rewritten + 1))
        fi
    done
    if ! report=$(bash "$here/run_case.sh" "$program" "$name" 2>&1); then
        printf '%s still fails with the outputs rewritten:\n%s\n' "$name" "$report"
        still_failing+=("$name")
    fi
done

echo "$rewritten files rewritten; review them with: git diff -- $here/expected"
if [ ${#still_failing[@]} -gt 0 ]; then
    echo "still failing: ${still_failing[*]}"
    exit 1
fi
