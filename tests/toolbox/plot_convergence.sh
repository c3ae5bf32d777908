#!/bin/sh
# examples/convergence.gp on hand-made convergence files (an .xvg of three replicas and the pooled
# set, "nan" where a value is not defined; a file of one set): the curves it draws (as a .txt
# table) are the file's values with the bands at value - error and value + error, a data set a
# panel in the file's order; the picture (SVG, for its text) names each panel, carries the
# file's title, axis label and legends; a PNG is a PNG; without a file it can read it refuses with
# a message and writes no picture. Skipped (status 77) without gnuplot.
# Usage: plot_convergence.sh
here=$(cd "$(dirname "$0")" && pwd)
script="$here/../../examples/convergence.gp"
fixture="$here/data/convergence.xvg"
. "$here/common.sh"

need gnuplot

cd "$scratch" || exit 1

# What the table must hold, worked from the file with awk: per data line the number of its set,
# the time, the forward energy and its band, the reverse energy and its band; nan stays nan.
expected_table() {
    awk 'BEGIN { set = 1 }
         /^&/ { set++; next }
         /^[#@]/ || !NF { next }
         function band(v, e) { return (v == "nan" || e == "nan") ? "nan nan" : sprintf("%.6f %.6f", v - e, v + e) }
         function value(v) { return v == "nan" ? "nan" : sprintf("%.6f", v) }
         { print set, value($1), value($2), band($2, $3), value($4), band($4, $5) }' "$1"
}
# The table gnuplot wrote, in the same form.
got_table() {
    awk '/^#/ || !NF { next }
         { line = $1
           for (i = 2; i <= NF; i++) line = line " " (tolower($i) ~ /nan/ ? "nan" : sprintf("%.6f", $i))
           print line }' "$1"
}

printf '%s\n' "# ionlock 1.1.0: ionlock -cc run.cc -no run.no -e -conv one.xvg" \
    '@    title "One run"' '@    xaxis  label "Frame"' '@    yaxis  label "Energy (kcal/mol)"' \
    '@TYPE xy' '@ s0 legend "forward"' '@ s1 legend "forward error"' '@ s2 legend "reverse"' \
    '@ s3 legend "reverse error"' > one.xvg
k=1
while [ $k -le 20 ]; do
    awk -v k=$k 'BEGIN { printf "%d %.2f 0.05 %.2f nan\n", 50 * k, k / 100, -k / 100 }' >> one.xvg
    k=$((k + 1))
done

for file in "$fixture" one.xvg; do
    name=$(basename "$file")
    rm -f curves.txt
    gnuplot -e "in='$file'; out='curves.txt'" "$script" > out 2> err || fail "$name: .txt: status $?: $(cat err)"
    expected_table "$file" > want
    got_table curves.txt > got
    [ -s want ] && cmp -s got want || fail "$name: the curves are
$(diff want got | head -n 20)"
    rm -f picture.svg
    gnuplot -e "in='$file'; out='picture.svg'" "$script" > out 2> err || fail "$name: .svg: status $?: $(cat err)"
    title=$(sed -n 's/^@ *title "\(.*\)"$/\1/p' "$file")
    for text in "$title" "$(sed -n 's/^@ *xaxis *label "\(.*\)"$/\1/p' "$file")" forward reverse; do
        grep -qF ">$text<" picture.svg || fail "$name: the picture lacks '$text'"
    done
done
# A panel per data set, named by its place: the replicas, then the pooled set; one set, no names.
for text in "replica 1" "replica 2" "replica 3" pooled; do
    gnuplot -e "in='$fixture'; out='panels.svg'" "$script" 2> err || fail "panels: $(cat err)"
    grep -qF ">$text<" panels.svg || fail "convergence.xvg: no panel '$text'"
done
grep -qF -e ">replica" -e ">pooled<" picture.svg && fail "one.xvg: a single set drawn as replicas"
grep -q 'replica 4' panels.svg && fail "convergence.xvg: a fourth replica drawn"

gnuplot -e "in='$fixture'; out='picture.png'" "$script" 2> err || fail "png: $(cat err)"
magic=$(od -An -tx1 -N8 picture.png 2> /dev/null | tr -d ' \n')
[ "$magic" = 89504e470d0a1a0a ] || fail "picture.png does not start with the PNG signature: '$magic'"

# Refusals: the variables given with -e | the line gnuplot must end with.
printf '# ionlock\n@    title "nothing"\n' > headers.xvg
printf '1 nan nan nan nan\n2 nan nan nan nan\n' > nan.xvg
printf '@ s0 legend "forward"\n1 0.1 0.2 0.3\n' > four.xvg
while IFS='|' read -r variables message; do
    rm -f refused.png
    gnuplot -e "$variables" "$script" > out 2> err && fail "'$variables': status 0"
    [ "$(tail -n 1 err)" = "$message" ] || fail "'$variables': $(cat err)"
    [ -e refused.png ] && fail "'$variables': wrote refused.png"
done <<'CASES'
out='refused.png'|Usage: gnuplot -e "in='CONVERGENCE_FILE'; out='PICTURE.png'" convergence.gp
in='missing.xvg'; out='refused.png'|convergence.gp: can't read 'missing.xvg'
in='headers.xvg'; out='refused.png'|convergence.gp: 'headers.xvg' has no data lines
in='nan.xvg'; out='refused.png'|convergence.gp: 'nan.xvg' has no energy that is a number
in='four.xvg'; out='refused.png'|convergence.gp: line 2 of 'four.xvg' doesn't hold the five columns of a convergence file
CASES

[ "$failed" -eq 0 ] && echo "convergence.gp: the curves, the bands, the panels and the refusals as expected"
exit "$failed"
