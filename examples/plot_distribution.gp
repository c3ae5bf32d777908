# plot_distribution.gp: the histogram of an ionlock distribution file (one lock count per
# resample and line, as written by -d), with the mean count marked and, on the top axis, the
# energy that each count stands for, so that the report's "Energy: M +- SD" shows as a band.
#
#   gnuplot -e "in='distr.dat'; out='distr.png'" examples/plot_distribution.gp
#
# Optional variables: p (frames per resample, the run's -p, default 250), T (the run's -t in K,
# default 313), width (counts per bin; default about a twentieth of the range of the counts).
# The mean and SD of the energies are printed on standard error as the report prints them.

if (!exists("in") || !exists("out")) {
    print "Usage: gnuplot -e \"in='DISTRIBUTION_FILE'; out='PICTURE.png'\" plot_distribution.gp"
    exit status 1
}
if (!exists("p")) p = 250
if (!exists("T")) T = 313.0

# The energy of a count, as the report gives it (kcal/mol, printed under "ccal/mol"), and back.
R = 1.99
energy(c) = -R * T * log(c / (p - c)) / 1000
count_of(e) = p / (1 + exp(e * 1000 / (R * T)))

stats in using 1 name "C" nooutput
if (!exists("C_records")) {
    print sprintf("plot_distribution.gp: can't read counts from '%s'", in)
    exit status 1
}
stats in using (energy($1)) name "E" nooutput
print sprintf("%d resamples: mean count %.2f of %d, Energy: %5.2f +- %4.2f kcal/mol", \
              C_records, C_mean, p, E_mean, E_ssd)

if (!exists("width")) width = (C_max - C_min) / 20 < 1 ? 1 : floor((C_max - C_min) / 20 + 0.5)
bin(x) = width * floor(x / width) + width / 2.0

if (strstrt(GPVAL_TERMINALS, "pngcairo") > 0) {
    set terminal pngcairo size 900,540 font "Sans,11"
} else {
    set terminal png size 900,540
}
set output out

band_from = count_of(E_mean + E_ssd)
band_to = count_of(E_mean - E_ssd)
set object 1 rectangle from band_from, graph 0 to band_to, graph 1 behind \
    fillcolor rgb "#dde8f4" fillstyle solid 1.0 noborder
set arrow 1 from C_mean, graph 0 to C_mean, graph 1 nohead front linecolor rgb "#b2182b" linewidth 2
set label 1 sprintf("mean %.1f", C_mean) at C_mean, graph 0.96 offset 0.8, 0 \
    front boxed textcolor rgb "#b2182b"
set label 2 sprintf("Energy: %.2f +- %.2f kcal/mol\n(band: mean energy +- SD)", E_mean, E_ssd) \
    at graph 0.02, graph 0.93 left front boxed
set style textbox opaque noborder

set title sprintf("Bootstrap: %d resamples of %d frames, %s", C_records, p, in) noenhanced
set xlabel sprintf("locked frames per resample (of %d)", p)
set ylabel "resamples"
set x2label "energy of that count, kcal/mol"
set xrange [C_min - 2 * width : C_max + 2 * width]
set link x2 via energy(x) inverse count_of(x)
set x2tics format "%.2f" nomirror
set xtics nomirror
set ytics nomirror
set yrange [0:*]
set offsets 0, 0, graph 0.15, 0
set grid ytics
set key off
set style fill solid 0.85 border rgb "#1f3f66"
set boxwidth width * 0.9

plot in using (bin($1)):(1.0) smooth frequency with boxes linecolor rgb "#4a78a8"
