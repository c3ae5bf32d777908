#!/usr/bin/env bash
# Two runs with different settings write the same distribution file at once, many times over:
# each must end with status 0, and the file afterwards must be the whole file of one of them,
# never one run's lines followed by the other's. Nothing else may be left in the directory.
# NAME, where given, is the file's name (one of 255 bytes, the most a name may have).
#
# usage: distr_race.sh PROGRAM [PAIRS [NAME]]
set -u
program=$1
pairs=${2:-200}
out=${3:-out.distr}
here=$(cd "$(dirname "$0")" && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$here/cli/fixtures/four.cc" "$here/cli/fixtures/four.no" "$scratch/"
cd "$scratch" || exit 1

# 300 lines and 150 lines: a torn file would be 300 lines ending in the other's last 150.
first=(-cc four.cc -no four.no -s 300 -p 4)
second=(-cc four.cc -no four.no -s 150 -p 8)
"$program" "${first[@]}" -d first.distr >/dev/null || { echo "the first run failed alone"; exit 1; }
"$program" "${second[@]}" -d second.distr >/dev/null || { echo "the second run failed alone"; exit 1; }
cmp -s first.distr second.distr && { echo "the two runs give the same file"; exit 1; }

failed=0
wins_first=0
wins_second=0
for ((pair = 1; pair <= pairs; ++pair)); do
    "$program" "${first[@]}" -d "$out" >/dev/null &
    one=$!
    "$program" "${second[@]}" -d "$out" >/dev/null &
    two=$!
    wait "$one" || { echo "pair $pair: the first run failed"; failed=1; }
    wait "$two" || { echo "pair $pair: the second run failed"; failed=1; }
    if cmp -s "$out" first.distr; then
        ((++wins_first))
    elif cmp -s "$out" second.distr; then
        ((++wins_second))
    else
        echo "pair $pair: $out is neither run's file ($(wc -l <"$out") lines)"
        failed=1
    fi
done
leftovers=$(ls -A | grep -v -x -e four.cc -e four.no -e first.distr -e second.distr -e "$out")
if [ -n "$leftovers" ]; then
    echo "files left behind: $leftovers"
    failed=1
fi
echo "$pairs pairs: the first run's file $wins_first times, the second's $wins_second times"
exit $failed
