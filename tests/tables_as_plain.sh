#!/usr/bin/env bash
# Every table that is read gives the report of its plain equivalent in A, but for the lines that
# name the files and say what each table held. (A replica can't repeat another's files, so the
# plain pair of the second replica holds its N-O values on one line.)
# usage: tables_as_plain.sh PROGRAM FIXTURES
set -u
program=$1
cd "$2" || exit 1
report() {
    # shellcheck disable=SC2086 # the arguments are words of the table below
    "$program" $1 | grep -v -e "^Reading file '" -e '^  table: '
}
failed=0
while IFS='|' read -r plain table; do
    if ! diff -u <(report "$plain") <(report "$table"); then
        echo "FAIL: '$table' does not give the report of '$plain'"
        failed=1
    fi
done <<'PAIRS'
-cc cc6.dat -no no6.dat                     |-cc cc.xvg -no no.xvg
-cc cc6.dat -no no6.dat                     |-cc cc.xvg -no no_pairs.xvg
-cc cc6.dat -no no6.dat                     |-cc cc6.dat -no no_six.xvg
-cc cc6.dat -no no6.dat                     |-cc cc_cpptraj.dat -no no_cpptraj.dat
-cc cc6.dat -no no6.dat                     |-cc cc.xvg -no no_ns.xvg
-cc cc6.dat -no no6.dat                     |-cc cc_irregular.xvg -no no_irregular.xvg
-cc cc6.dat -no no6.dat                     |-cc cc.xvg -no no_angstrom.xvg
-cc cc6.dat -no no6.dat                     |-cc cc.xvg -no no_unlabelled.dat
-cc cc6.dat -no no6.dat -ref 9 3.3 -e       |-cc cc.xvg -no no.xvg -ref 9 3.3 -e
-cc cc6.dat -no no6.dat -ref 9.05 2.98      |-cc cc.xvg -no no_six.xvg -ref 9.05 2.98
-rep cc6.dat no6.dat -rep cc6.dat no6_one_line.dat |-rep cc.xvg no.xvg -rep cc_cpptraj.dat no_cpptraj.dat
-cc four.cc -no four.no                     |-cc four.cc -no header.no
PAIRS
[ "$failed" -eq 0 ] && echo "every table gives the report of its plain equivalent"
exit "$failed"
