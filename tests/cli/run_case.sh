#!/usr/bin/env bash
# Runs one row of the case table: the program, started as "ionlock", with the row's arguments,
# in a scratch copy of the fixtures (examples/ reachable as ./examples). Compares standard output
# with expected/NAME.out, the exit status with the row's, standard error with expected/NAME.err
# where it exists (the warnings of a case) and with nothing where it doesn't, and, where
# expected/NAME.distr exists, the file named after -d with it. setup/NAME.sh, where it exists,
# runs in the scratch directory first, for fixtures too large or too odd to keep in the tree.
# run/NAME.sh, where it exists, starts the program in place of the plain call, with the program
# and the arguments as its own, for a limit or a redirection that holds for the program alone.
# check/NAME.sh, where it exists, runs in the scratch directory last, with this directory as its
# argument, and fails the case when it fails: for what the files left behind must show. A run
# script that can't make its case on this machine ends with status 77 and the reason in the file
# case.skip; the case is then skipped (status 77) with that reason.
# Arguments of the form IONLOCK_NAME=VALUE at the start of a row go to the environment instead.
#
# The expected reports pin glibc: the sequence of its never-seeded rand() and its spellings of
# inf, -inf, nan and -nan.
#
# usage: run_case.sh PROGRAM NAME
set -u
program=$1
name=$2
# rewrite_expected.sh names a directory for what the run gave; the program doesn't see it.
keep_outputs=${CLI_CASE_OUTPUTS-}
unset CLI_CASE_OUTPUTS
here=$(cd "$(dirname "$0")" && pwd)

row=$(awk -v n="$name" '$1 == n { print; exit }' "$here/cases")
[ -n "$row" ] || { echo "no case '$name' in $here/cases"; exit 1; }
read -r _ want_status args <<<"$row"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -R "$here/fixtures/." "$scratch/"
ln -s "$here/../../examples" "$scratch/examples"
cd "$scratch" || exit 1
if [ -f "$here/setup/$name.sh" ]; then
    bash "$here/setup/$name.sh" || { echo "setup of '$name' failed"; exit 1; }
fi

eval "set -- $args"
# Leading NAME=VALUE words of a row set the program's environment. IONLOCK_THREADS is not
# inherited; IONLOCK_KERNEL is, so that the whole table can be run again on another instruction
# set, and a row may still set it.
unset IONLOCK_THREADS
while [ $# -gt 0 ] && [[ $1 == IONLOCK_*=* ]]; do
    export "$1"
    shift
done
if [ -f "$here/run/$name.sh" ]; then
    bash "$here/run/$name.sh" "$program" "$@" >stdout 2>stderr </dev/null
else
    (exec -a ionlock "$program" "$@") >stdout 2>stderr </dev/null
fi
status=$?
# A run script that can't make the case on this machine says why in case.skip.
if [ "$status" = 77 ] && [ -f case.skip ]; then
    echo "skipped: $(cat case.skip)"
    exit 77
fi

failed=0
if [ "$status" != "$want_status" ]; then
    echo "exit status $status, expected $want_status"
    failed=1
fi
if [ -f "$here/expected/$name.err" ]; then
    if ! diff -u "$here/expected/$name.err" stderr; then
        echo "standard error differs from expected/$name.err"
        failed=1
    fi
elif [ -s stderr ]; then
    echo "standard error is not empty:"
    cat stderr
    failed=1
fi
if ! diff -u "$here/expected/$name.out" stdout; then
    echo "standard output differs from expected/$name.out"
    failed=1
fi
if [ -f "$here/expected/$name.distr" ]; then
    distr=""
    previous=""
    for arg in "$@"; do
        [ "$previous" = "-d" ] && distr=$arg
        previous=$arg
    done
    # "--": the file may be named like an option (-d --help)
    if ! diff -u -- "$here/expected/$name.distr" "$distr"; then
        echo "distribution file '$distr' differs from expected/$name.distr"
        failed=1
    fi
fi
if [ -f "$here/check/$name.sh" ] && ! bash "$here/check/$name.sh" "$here"; then
    echo "check/$name.sh failed"
    failed=1
fi
if [ -n "$keep_outputs" ]; then
    cp stdout "$keep_outputs/$name.out"
    [ -f "$here/expected/$name.err" ] && cp stderr "$keep_outputs/$name.err"
    [ -f "$here/expected/$name.distr" ] && cp -- "$distr" "$keep_outputs/$name.distr"
fi
exit $failed
