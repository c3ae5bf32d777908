# plot_distribution.gp: the histogram of an ionlock distribution file (one lock count per
# resample and line, as written by -d), with the mean count marked and, on the top axis, the
# energy that each count stands for, so that the report's "Energy: M +- SD" shows as a band.
#
#   gnuplot -e "in='distr.dat'; out='distr.png'; p=250; T=313" plot_distribution.gp
#
# p and T are the run's -p and -t (250 and 313 unless the run set them): the file records
# neither, and an energy computed with other values would disagree with the report. The
# picture's title says which were used. out ends in .png, .svg, or .txt for the bars as a table
# (count at the bar's centre, resamples). Optional: width, the counts per bar (a whole number;
# default about a twentieth of the range of the counts).
#
# Standard output gets the report's "Energy:" line, computed from the counts as the report
# computes it, inf, -inf and -nan included; messages go to standard error.

if (!exists("in") || !exists("out")) {
    print "Usage: gnuplot -e \"in='DISTRIBUTION_FILE'; out='PICTURE.png'; p=FRAMES; T=KELVIN\" plot_distribution.gp"
    exit status 1
}
if (!exists("p")) {
    print "plot_distribution.gp: p isn't set: give the run's -p (p=250 for a run without -p)"
    exit status 1
}
if (!exists("T")) {
    print "plot_distribution.gp: T isn't set: give the run's -t (T=313 for a run without -t)"
    exit status 1
}
if (p != int(p) || p < 1) {
    print sprintf("plot_distribution.gp: p = %g isn't a number of frames of 1 or more", p)
    exit status 1
}
if (!(T > 0 && T < 1e308)) {
    print sprintf("plot_distribution.gp: T = %g isn't a finite temperature above 0 K", T)
    exit status 1
}
if (exists("width") && (width != int(width) || width < 1)) {
    print sprintf("plot_distribution.gp: width = %g isn't a whole number of counts of 1 or more", width)
    exit status 1
}
p = int(p)
T = T * 1.0
# A distribution file has no comments: a line starting with # is refused like any other word.
set datafile commentschars ""

# One pass over the file in its order, summing as the report sums: the logarithms of the
# finite lock ratios, and apart from them the resamples with no locked frame (energy inf) and
# with every frame locked (-inf), which gnuplot's log would otherwise drop without a word.
R = 1.99
lines = 0
bad_line = 0
bad_text = ""
none_locked = 0
all_locked = 0
log_sum = 0.0
is_count(text) = valid(1) && text eq sprintf("%d", int(column(1))) && column(1) >= 0 && column(1) <= p
stats in using (lines = lines + 1, \
                bad_line = (bad_line == 0 && !is_count(strcol(1))) ? lines : bad_line, \
                bad_text = (bad_line == lines) ? strcol(1) : bad_text, \
                none_locked = none_locked + ($1 == 0), \
                all_locked = all_locked + ($1 == p), \
                log_sum = log_sum + (($1 == 0 || $1 == p || bad_line) ? 0 : log($1 / (p - $1))), \
                $1) name "C" nooutput
if (!exists("C_records") || lines == 0) {
    print sprintf("plot_distribution.gp: can't read counts from '%s'", in)
    exit status 1
}
if (C_blank > 0) {
    print sprintf("plot_distribution.gp: '%s' has blank lines; a distribution file has one count per line", in)
    exit status 1
}
if (bad_line > 0) {
    print sprintf("plot_distribution.gp: line %d of '%s' isn't a count from 0 to p = %d (the run's -p): '%s'", \
                  bad_line, in, p, bad_text)
    exit status 1
}

# The report's arithmetic, in its order: mean = (-R T) * sum / s, then the sample deviation of
# the energies log(ratio) * (T * -R). An infinite energy makes the mean infinite, both kinds
# together make it not a number (inf - inf), and the deviation is then not a number; so is it
# for one resample (0 / 0). The C library prints such a not-a-number as -nan.
s = lines
factor = T * -R
finite = none_locked == 0 && all_locked == 0
if (finite) {
    E_mean = ((-R * T) * log_sum) / s
    squares = 0.0
    stats in using (e = log($1 / (p - $1)) * factor, squares = squares + (e - E_mean) * (e - E_mean), $1) \
        name "S" nooutput
    # A sum of exactly 0 makes the report's mean -0 (a negative factor times +0), a sign that
    # gnuplot's complex arithmetic drops.
    mean_text = log_sum == 0 ? "-0.00" : sprintf("%5.2f", E_mean / 1000)
    if (s > 1) {
        E_sd = sqrt(squares / (s - 1.0))
        sd_text = sprintf("%4.2f", E_sd / 1000)
    } else {
        sd_text = "-nan"
    }
} else {
    mean_text = sprintf("%5s", all_locked == 0 ? "inf" : none_locked == 0 ? "-inf" : "-nan")
    sd_text = "-nan"
}
report_line = sprintf("Energy: %s +- %s ccal/mol", mean_text, sd_text)
set print "-"
print report_line
set print

# The resamples with an infinite energy, said in the picture and on standard error.
none_text = sprintf("%d of %d resamples have no locked frame: energy inf", none_locked, s)
all_text = sprintf("%d of %d resamples have every frame locked: energy -inf", all_locked, s)
infinite_text = ""
if (none_locked > 0) {
    infinite_text = none_text
    print "plot_distribution.gp: " . none_text
}
if (all_locked > 0) {
    infinite_text = infinite_text . (none_locked > 0 ? "\n" : "") . all_text
    print "plot_distribution.gp: " . all_text
}

# Each bar holds `width` counts and stands centred on them: with width 1, on its count.
if (!exists("width")) width = (C_max - C_min) / 20 < 1 ? 1 : floor((C_max - C_min) / 20 + 0.5)
width = int(width)
bin(x) = width * floor(x / width) + (width - 1) / 2.0

if (strlen(out) > 4 && out[strlen(out) - 3:] eq ".txt") {
    set table out
    plot in using (bin($1)):(1.0) smooth frequency with boxes
    unset table
    exit
}
if (strlen(out) > 4 && out[strlen(out) - 3:] eq ".svg") {
    set terminal svg size 900,540 font "Sans,11"
} else {
    if (strstrt(GPVAL_TERMINALS, "pngcairo") > 0) {
        set terminal pngcairo size 900,540 font "Sans,11"
    } else {
        set terminal png size 900,540
    }
}
set output out

# The energy of a count, as the report gives it (kcal/mol, printed under "ccal/mol"), and back.
energy(c) = log(c * 1.0 / (p - c)) * factor / 1000
count_of(e) = p / (1 + exp(e * 1000 / (R * T)))
energy_text(c) = c == 0 ? "inf" : c == p ? "-inf" : sprintf("%.2f", energy(c))

x_from = C_min - 2 * width
x_to = C_max + 2 * width
if (finite && s > 1) {
    set object 1 rectangle from count_of(E_mean / 1000 + E_sd / 1000), graph 0 \
        to count_of(E_mean / 1000 - E_sd / 1000), graph 1 behind \
        fillcolor rgb "#dde8f4" fillstyle solid 1.0 noborder
    band_text = "\n(band: mean energy +- SD, kcal/mol)"
} else {
    band_text = "\n" . infinite_text
}
set arrow 1 from C_mean, graph 0 to C_mean, graph 1 nohead front linecolor rgb "#b2182b" linewidth 2
set label 1 sprintf("mean count %.1f", C_mean) at C_mean, graph 0.96 offset 0.8, 0 \
    front boxed textcolor rgb "#b2182b"
set label 2 report_line . band_text at graph 0.02, graph 0.93 left front boxed noenhanced
set style textbox opaque noborder

set title sprintf("Bootstrap of %s: %d resamples, energies for p = %d frames and T = %.1f K", \
                  in, s, p, T) noenhanced
set xlabel sprintf("locked frames per resample (of %d)", p)
set ylabel "resamples"
set x2label "energy of that count, kcal/mol"
set xrange [x_from : x_to]
set link x2
# Tics on whole counts, about eight of them, each labelled with the energy of its count.
step = ceil((x_to - x_from) / 8.0)
set x2tics () nomirror
do for [c = ceil(x_from / step) * step : floor(x_to) : step] {
    if (c >= 0 && c <= p) {
        set x2tics add (energy_text(c) c)
    }
}
set xtics nomirror
set ytics nomirror
set yrange [0:*]
set offsets 0, 0, graph 0.15, 0
set grid ytics
set key off
set style fill solid 0.85 border rgb "#1f3f66"
set boxwidth width * 0.9

plot in using (bin($1)):(1.0) smooth frequency with boxes linecolor rgb "#4a78a8"
