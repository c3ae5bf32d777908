#!/bin/sh
# examples/plot_distribution.gp against the reports of real runs: its standard output is the
# report's "Energy:" line, inf, -inf and -nan included; the picture (SVG, for its text) shows that
# line, the p and T it used and how many resamples have an infinite energy; its bars stand
# centred on their counts; without a setting it needs, or with a file that isn't a distribution
# file, it refuses with a message and writes no picture. Skipped (status 77) without gnuplot.
# Usage: plot_distribution.sh IONLOCK
here=$(cd "$(dirname "$0")" && pwd)
script="$here/../../examples/plot_distribution.gp"
examples="$here/../../examples"
ionlock=$1
. "$here/common.sh"

need gnuplot

cd "$scratch" || exit 1
ln -s "$examples" examples

# Runs of the example trajectory: ionlock's options | p | T | what the report's line must be
# like, so that each row shows the case it stands for.
while IFS='|' read -r options p T kind; do
    run="$options"
    # shellcheck disable=SC2086
    "$ionlock" $options -d run.distr > report || { fail "$run: ionlock ended with status $?"; continue; }
    want=$(grep '^Energy:' report)
    printf '%s\n' "$want" | grep -q "$kind" || fail "$run: the report says '$want', not the case '$kind'"
    rm -f run.svg
    if ! gnuplot -e "in='run.distr'; out='run.svg'; p=$p; T=$T" "$script" > got 2> err; then
        fail "$run: gnuplot ended with status $?: $(cat err)"
        continue
    fi
    [ "$(cat got)" = "$want" ] || fail "$run: the script printed '$(cat got)', the report '$want'"
    grep -qF ">$want<" run.svg || fail "$run: the picture lacks the report's line '$want'"
    title="energies for p = $p frames and T = $(printf '%.1f' "$T") K"
    grep -qF "$title" run.svg || fail "$run: the picture's title lacks '$title'"

    # The resamples of infinite energy, counted in the distribution file itself.
    resamples=$(wc -l < run.distr)
    none=$(grep -cx 0 run.distr)
    all=$(grep -cx "$p" run.distr)
    for kind_count in "$none|no locked frame: energy inf" "$all|every frame locked: energy -inf"; do
        count=${kind_count%%|*}
        text="resamples have ${kind_count#*|}"
        if [ "$count" -gt 0 ]; then
            grep -qF ">$count of $resamples $text<" run.svg ||
                fail "$run: the picture lacks '$count of $resamples $text'"
            grep -qxF "plot_distribution.gp: $count of $resamples $text" err ||
                fail "$run: standard error lacks '$count of $resamples $text': $(cat err)"
        elif grep -qF "$text" run.svg err; then
            fail "$run: '$text' said of a file without such resamples"
        fi
    done
done <<'RUNS'
-cc examples/cc.dat -no examples/no.dat|250|313|^Energy: -0.84 +- 0.10 ccal/mol$
-cc examples/cc_ca.dat -no examples/no.dat -p 20|20|313|^Energy:   inf +- -nan
-cc examples/cc.dat -no examples/no.dat -p 20|20|313|^Energy:  -inf +- -nan
-cc examples/cc_ca.dat -no examples/no.dat -p 3 -s 1000|3|313|^Energy:  -nan +- -nan
-cc examples/cc.dat -no examples/no.dat -s 1 -p 100 -t 300|100|300|^Energy: -0.[0-9][0-9] +- -nan
-cc examples/cc_ca.dat -no examples/no.dat -s 2000 -p 1000 -t 280.5|1000|280.5|^Energy:  0.[0-9][0-9] +- 0.[0-9][0-9]
RUNS

# By hand: counts 100, 125 and 150 of 250 at 313 K are the energies +0.25, 0 and -0.25 kcal/mol;
# as many locked as unlocked frames in every resample give a negative zero, as in the report.
while IFS='|' read -r counts p want; do
    printf "$counts" > hand.dat
    got=$(gnuplot -e "in='hand.dat'; out='hand.png'; p=$p; T=313" "$script" 2> err)
    printf '%s\n' "$got" | grep -qx "$want" || fail "counts '$counts': '$got' $(cat err)"
done <<'HAND'
100\n125\n150\n|250|Energy: [ -]0.00 +- 0.25 ccal/mol
2\n2\n|4|Energy: -0.00 +- 0.00 ccal/mol
HAND
magic=$(od -An -tx1 -N8 hand.png 2> /dev/null | tr -d ' \n')
[ "$magic" = 89504e470d0a1a0a ] || fail "hand.png does not start with the PNG signature: '$magic'"

# The bars as a table (a .txt output): each stands centred on the counts it holds and counts the
# resamples with them. Width 1: centred on its count; width 3: counts 3k to 3k+2 centred on 3k+1.
"$ionlock" -cc examples/cc_ca.dat -no examples/no.dat -p 20 -d bars.distr > /dev/null
for width in 1 3; do
    gnuplot -e "in='bars.distr'; out='bars.txt'; p=20; T=313; width=$width" "$script" > /dev/null 2>&1 ||
        fail "width $width: gnuplot ended with status $?"
    awk '!/^#/ && NF >= 2 { printf "%g %d\n", $1, $2 }' bars.txt | sort -n > bars.got
    awk -v w="$width" '{ n[w * int($1 / w) + (w - 1) / 2]++ } END { for (c in n) printf "%g %d\n", c, n[c] }' \
        bars.distr | sort -n > bars.want
    [ -s bars.want ] && cmp -s bars.got bars.want ||
        fail "width $width: bars (centre, resamples) $(tr '\n' ' ' < bars.got), expected $(tr '\n' ' ' < bars.want)"
done

# Refusals: the variables given with -e | the content of distr.dat | the line gnuplot must end with.
printf '100\n125\n150\n' > good.dat
while IFS='|' read -r variables content message; do
    rm -f refused.png
    printf "$content" > distr.dat
    gnuplot -e "$variables" "$script" > out 2> err && fail "'$variables': status 0"
    [ -s out ] && fail "'$variables': wrote '$(cat out)' to standard output"
    [ "$(tail -n 1 err)" = "$message" ] || fail "'$variables' on '$content': $(cat err)"
    [ -e refused.png ] && fail "'$variables': wrote refused.png"
done <<'CASES'
out='refused.png'; p=250; T=313|1\n|Usage: gnuplot -e "in='DISTRIBUTION_FILE'; out='PICTURE.png'; p=FRAMES; T=KELVIN" plot_distribution.gp
in='distr.dat'; out='refused.png'; T=313|600\n|plot_distribution.gp: p isn't set: give the run's -p (p=250 for a run without -p)
in='distr.dat'; out='refused.png'; p=250|100\n|plot_distribution.gp: T isn't set: give the run's -t (T=313 for a run without -t)
in='distr.dat'; out='refused.png'; p=0; T=313|0\n|plot_distribution.gp: p = 0 isn't a number of frames of 1 or more
in='distr.dat'; out='refused.png'; p=250; T=0|1\n|plot_distribution.gp: T = 0 isn't a finite temperature above 0 K
in='distr.dat'; out='refused.png'; p=250; T=313|100\n600\n|plot_distribution.gp: line 2 of 'distr.dat' isn't a count from 0 to p = 250 (the run's -p): '600'
in='distr.dat'; out='refused.png'; p=250; T=313|1\n2.5\n|plot_distribution.gp: line 2 of 'distr.dat' isn't a count from 0 to p = 250 (the run's -p): '2.5'
in='distr.dat'; out='refused.png'; p=250; T=313|# counts\n1\n|plot_distribution.gp: line 1 of 'distr.dat' isn't a count from 0 to p = 250 (the run's -p): '#'
in='distr.dat'; out='refused.png'; p=250; T=313|1\n\n2\n|plot_distribution.gp: 'distr.dat' has blank lines; a distribution file has one count per line
in='distr.dat'; out='refused.png'; p=250; T=313||plot_distribution.gp: can't read counts from 'distr.dat'
in='missing.dat'; out='refused.png'; p=250; T=313|1\n|plot_distribution.gp: can't read counts from 'missing.dat'
in='good.dat'; out='refused.png'; p=250; T=313; width=0.5|1\n|plot_distribution.gp: width = 0.5 isn't a whole number of counts of 1 or more
CASES

[ "$failed" -eq 0 ] && echo "plot_distribution.gp: the report's line, the picture's text, the bars and the refusals as expected"
exit "$failed"
