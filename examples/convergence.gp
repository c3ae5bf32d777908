# convergence.gp: the convergence file of an ionlock run (-conv, an .xvg as GROMACS writes one)
# drawn as the figure that says whether a run has converged: the energy of the frames from the
# start up to each time (forward) and of the frames from each time to the end (reverse), each
# with its -e error as a band. With replicas the file holds one data set per replica, separated
# by lines "&", then the pooled one: a panel each, the pooled one last.
#
#   gnuplot -e "in='conv.xvg'; out='conv.png'" convergence.gp
#
# out ends in .png, .svg, or .txt for the curves as a table (a line per point: the data set's
# number from 1, the time, the forward energy, its band's low and high end, the reverse energy,
# its band's ends). The title, the axis
# labels and the curves' names are the file's own (its "@" lines). A point whose error is not defined ("nan" in the file) has no band there; one whose
# energy is not defined is left out of its curve. Messages go to standard error.

if (!exists("in") || !exists("out")) {
    print "Usage: gnuplot -e \"in='CONVERGENCE_FILE'; out='PICTURE.png'\" convergence.gp"
    exit status 1
}
if (strstrt(in, "'") > 0) {
    print sprintf("convergence.gp: can't read '%s': a name with a single quote in it", in)
    exit status 1
}
if (system(sprintf("test -r '%s' && echo yes", in)) ne "yes") {
    print sprintf("convergence.gp: can't read '%s'", in)
    exit status 1
}

# The data sets, as gnuplot's blocks: each "&" becomes two blank lines, the "#" and "@" lines go.
data = system(sprintf("awk '/^&/ { print \"\"; print \"\"; next } /^[#@]/ { next } NF { print }' '%s'", in))
header(key) = system(sprintf("awk -F'\"' '/^@ *%s/ { print $2; exit }' '%s'", key, in))
title_text = header("title")
x_text = header("xaxis +label")
y_text = header("yaxis +label")
forward_text = header("s0 +legend")
reverse_text = header("s2 +legend")
if (x_text eq "") x_text = "frame"
if (y_text eq "") y_text = "energy, kcal/mol"
if (forward_text eq "") forward_text = "forward"
if (reverse_text eq "") reverse_text = "reverse"

set print $conv
print data
set print
stats $conv using 1 nooutput
if (!exists("STATS_records") || STATS_records == 0) {
    print sprintf("convergence.gp: '%s' has no data lines", in)
    exit status 1
}
bad_line = system(sprintf("awk '!/^[#@&]/ && NF && NF != 5 { print NR; exit }' '%s'", in))
if (bad_line ne "") {
    print sprintf("convergence.gp: line %s of '%s' doesn't hold the five columns of a convergence file", \
                  bad_line, in)
    exit status 1
}
sets = STATS_blocks

# The y range over every panel, bands included, so that the panels compare at a glance; a
# column of nan only (an error never defined) takes no part.
low = 1e308
high = -1e308
stats $conv using ($2 - $3) nooutput name "LF"
stats $conv using ($2 + $3) nooutput name "HF"
stats $conv using ($4 - $5) nooutput name "LR"
stats $conv using ($4 + $5) nooutput name "HR"
stats $conv using 2 nooutput name "F"
stats $conv using 4 nooutput name "R"
stats $conv using 1 nooutput name "X"
if (exists("LF_min")) { low = LF_min < low ? LF_min : low; high = HF_max > high ? HF_max : high }
if (exists("LR_min")) { low = LR_min < low ? LR_min : low; high = HR_max > high ? HR_max : high }
if (exists("F_min")) { low = F_min < low ? F_min : low; high = F_max > high ? F_max : high }
if (exists("R_min")) { low = R_min < low ? R_min : low; high = R_max > high ? R_max : high }
if (low > high) {
    print sprintf("convergence.gp: '%s' has no energy that is a number", in)
    exit status 1
}
margin = (high - low) * 0.08 + 1e-3
set yrange [low - margin : high + margin]
# From 0 to the last time, with about five tics of a round step, which stay apart in a panel.
set xrange [X_min < 0 ? X_min : 0 : X_max > 0 ? X_max : 1]
raw = (X_max > 0 ? X_max : 1) / 5.0
tens = 10 ** floor(log10(raw))
x_step = (raw / tens < 1.5 ? 1 : raw / tens < 3.5 ? 2 : raw / tens < 7.5 ? 5 : 10) * tens
set xtics x_step

if (strlen(out) > 4 && out[strlen(out) - 3:] eq ".txt") {
    set table out
    do for [k = 0 : sets - 1] {
        plot $conv index k using (k + 1):1:2:($2 - $3):($2 + $3):4:($4 - $5):($4 + $5) with table
    }
    unset table
    exit
}

columns = sets <= 1 ? 1 : sets <= 4 ? 2 : ceil(sqrt(sets))
rows = ceil(sets * 1.0 / columns)
if (strlen(out) > 4 && out[strlen(out) - 3:] eq ".svg") {
    set terminal svg size 460 * columns + 80, 320 * rows + 80 font "Sans,11"
} else {
    if (strstrt(GPVAL_TERMINALS, "pngcairo") > 0) {
        set terminal pngcairo size 460 * columns + 80, 320 * rows + 80 font "Sans,11"
    } else {
        set terminal png size 460 * columns + 80, 320 * rows + 80
    }
}
set output out

panel(k) = sets == 1 ? "" : k < sets - 1 ? sprintf("replica %d", k + 1) : "pooled"
set style fill transparent solid 0.25 noborder
set grid
set key top right font ",9" samplen 2
set xlabel x_text noenhanced
set ylabel y_text noenhanced
set multiplot layout rows, columns title title_text noenhanced
do for [k = 0 : sets - 1] {
    set title panel(k) noenhanced
    plot $conv index k using 1:($2 - $3):($2 + $3) with filledcurves linecolor rgb "#4a78a8" \
             notitle, \
         '' index k using 1:2 with linespoints pointtype 7 pointsize 0.5 linecolor rgb "#1f3f66" \
             title forward_text noenhanced, \
         '' index k using 1:($4 - $5):($4 + $5) with filledcurves linecolor rgb "#d6604d" \
             notitle, \
         '' index k using 1:4 with linespoints pointtype 5 pointsize 0.5 linecolor rgb "#b2182b" \
             title reverse_text noenhanced
}
unset multiplot
