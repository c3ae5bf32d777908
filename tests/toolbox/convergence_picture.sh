#!/bin/sh
# The convergence picture of the example: the five blocks of 10000 frames of the example
# trajectory given as replicas, run with -e and -conv, the file drawn by examples/convergence.gp.
# The run must name the file after stage 5's done marker and a blank line, the file must hold a
# "#" line naming the program, one data set of 20 points of five columns per replica and the
# pooled one after them, and the picture must be a PNG. With a second argument the picture is written there (the one in
# docs/ is made so: convergence_picture.sh build/ionlock docs/convergence.png).
# Skipped (status 77) without gnuplot.
# Usage: convergence_picture.sh IONLOCK [PICTURE.png]
here=$(cd "$(dirname "$0")" && pwd)
script="$here/../../examples/convergence.gp"
examples="$here/../../examples"
absolute() {
    case $1 in
        "" | /*) echo "$1" ;;
        *) echo "$(pwd)/$1" ;;
    esac
}
ionlock=$(absolute "$1")
picture=$(absolute "${2-}")
. "$here/common.sh"

need gnuplot

cd "$scratch" || exit 1
for f in cc no; do
    split -d -a 1 -l 10000 "$examples/$f.dat" "block_$f"
done
set --
for k in 0 1 2 3 4; do
    set -- "$@" -rep "block_cc$k" "block_no$k"
done
"$ionlock" "$@" -e -conv conv.xvg > report || fail "ionlock ended with status $?"
# After stage 5's done marker: a blank line, the line that names the file (then the closing lines).
awk '/^5\) Analyzing$/ { five = 1 } five && /^ +done$/ { getline blank; getline; print blank "|" $0; exit }' \
    report > named
[ "$(cat named)" = "|Print convergence to file 'conv.xvg'" ] ||
    fail "after stage 5's done marker: '$(cat named)', not a blank line and the line that names conv.xvg"
head -n 1 conv.xvg | grep -q '^# .*ionlock' || fail "conv.xvg: the first line does not name the program: $(head -n 1 conv.xvg)"
sets=$(awk '/^&/ { n++ } END { print n + 1 }' conv.xvg)
[ "$sets" -eq 6 ] || fail "conv.xvg: $sets data sets, not the 5 replicas and the pooled one"
awk '/^&/ { if (points != 20) bad = 1; points = 0; next }
     /^[#@]/ || !NF { next }
     { points++; if (NF != 5) bad = 1 }
     END { if (points != 20) bad = 1; exit bad }' conv.xvg ||
    fail "conv.xvg: a data set without 20 points of five columns"

gnuplot -e "in='conv.xvg'; out='convergence.png'" "$script" 2> err || fail "convergence.gp: $(cat err)"
magic=$(od -An -tx1 -N8 convergence.png 2> /dev/null | tr -d ' \n')
[ "$magic" = 89504e470d0a1a0a ] || fail "convergence.png does not start with the PNG signature: '$magic'"
if [ "$failed" -eq 0 ] && [ -n "$picture" ]; then
    cp convergence.png "$picture" || fail "can't write $picture"
fi

[ "$failed" -eq 0 ] && echo "the example's convergence file and its picture as expected"
exit "$failed"
