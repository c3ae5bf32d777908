#!/bin/sh
# examples/plot_distribution.gp writes a PNG of a distribution file and prints the energies of its
# counts as the report does; without its two file names, or with an unreadable file, it refuses.
# Skipped (status 77) where gnuplot is not installed.
here=$(cd "$(dirname "$0")" && pwd)
script="$here/../../examples/plot_distribution.gp"
. "$here/common.sh"

need gnuplot

cd "$scratch" || exit 1
# Counts 100, 125 and 150 of 250 at 313 K are the energies +0.25, 0 and -0.25 kcal/mol.
printf '100\n125\n150\n' > distr.dat
if gnuplot -e "in='distr.dat'; out='distr.png'" "$script" 2> err; then
    magic=$(od -An -tx1 -N8 distr.png 2> /dev/null | tr -d ' \n')
    [ "$magic" = 89504e470d0a1a0a ] || fail "distr.png does not start with the PNG signature: '$magic'"
    grep -q 'mean count 125.00 of 250, Energy: -\{0,1\} 0.00 +- 0.25 kcal/mol' err ||
        fail "unexpected energies: $(cat err)"
else
    fail "gnuplot ended with status $?: $(cat err)"
fi

# Refusals: the variables given with -e, then the line gnuplot must end with.
while IFS='|' read -r variables message; do
    rm -f refused.png
    gnuplot -e "$variables" "$script" > /dev/null 2> err && fail "'$variables': status 0"
    [ "$(tail -n 1 err)" = "$message" ] || fail "'$variables': $(cat err)"
    [ -e refused.png ] && fail "'$variables': wrote refused.png"
done <<'CASES'
out='refused.png'|Usage: gnuplot -e "in='DISTRIBUTION_FILE'; out='PICTURE.png'" plot_distribution.gp
in='missing.dat'; out='refused.png'|plot_distribution.gp: can't read counts from 'missing.dat'
CASES

[ "$failed" -eq 0 ] && echo "plot_distribution.gp: PNG written, energies and refusals as expected"
exit "$failed"
