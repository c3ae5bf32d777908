#!/usr/bin/env bash
# Times ionlock against the floors of what it does, side by side, and prints the ratios:
#   T1  default run on 50000-frame series / (read floor + 75000 rand() calls - /bin/true)
#   T1' the same ratio against the target of the word-at-a-time reader
#   T2  -s 50000 -p 2000 on the same series / 10^8 rand() calls
#   T2' the same on one thread (IONLOCK_THREADS=1) / 10^8 rand() calls
#   T2" the same on all CPUs of the affinity mask (the T2 run) / 10^8 rand() calls
#   T3  default run on 1000-frame series / (read floor + 75000 rand() calls - /bin/true)
#   E1  default run with -e on examples/ / the same run without -e
#   E2  -e on 50000 frames, the first half locked (g = N/3, the most lags) / the same without -e
#   A1  -from auto on 10^6-frame series / the same run with -e (which detects the start too)
#   A1' -from auto on 10^6-frame series / the same run with -e, on one thread
#   W1  default run on 50000-frame series / cat of both files to /dev/null
#   W2  default run on 10^6-frame series (about 12 MB of %.3f values) / cat of both files
#   R1  default run on a 50000-frame .xvg pair (a time and a distance in nm a line) / the same on
#       a plain pair of the same numbers, each less a default run on a 10-frame pair: what a
#       number read from a table costs against one read from a plain file
# and the cost per value of the 10^6-frame run over that of the 50000-frame run, each less
# /bin/true,
# the peak resident memory of a default run beside that of two trivial programs, and of the
# 10^8-draw run on one thread and on all CPUs, and that of the 10^6-frame run.
# The commands run in turn, one run of each per round (A B A B ...), after a warm-up round;
# a ratio is taken per round and the median of these is printed, so that a machine shared with
# other work slows both sides of a ratio alike.
#
# usage: bench/run.sh [ROUNDS [LONG_ROUNDS]]    (defaults 41 and 15)
set -euo pipefail
cd "$(dirname "$0")"

# The threads are those of the affinity mask unless a line says otherwise.
unset IONLOCK_THREADS
rounds=${1:-41}
long_rounds=${2:-15}

need() {
    if ! command -v "$1" >/dev/null 2>&1; then
        apt-get install -y "$2" >/dev/null 2>&1 || { apt-get update >/dev/null && apt-get install -y "$2" >/dev/null; }
    fi
}
need hyperfine hyperfine
[ -x /usr/bin/time ] || need /usr/bin/time time

cmake -S .. -B build -DCMAKE_BUILD_TYPE=Release -DIONLOCK_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build -j "$(nproc)" >/dev/null

data=build/data
mkdir -p "$data"
[ -s "$data/cc50k.dat" ] || python3 make_series.py 50000 "$data/cc50k.dat" "$data/no50k.dat"
[ -s "$data/cc1m.dat" ] || python3 make_series.py 1000000 "$data/cc1m.dat" "$data/no1m.dat"
[ -s "$data/cc1k.dat" ] || python3 make_series.py 1000 "$data/cc1k.dat" "$data/no1k.dat"
# A table as gmx distance writes it (times in ps, distances in nm), and its numbers as a plain file:
# each line's distance, then its time, so that the first column does not rise as a table's times
# do (a file of times and distances without a header is refused).
[ -s "$data/pairs50k.dat" ] || { printf '@    xaxis  label "Time (ps)"\n@    yaxis  label "Distance (nm)"\n' > "$data/table50k.xvg"; awk -v table="$data/table50k.xvg" -v plain="$data/pairs50k.dat" 'BEGIN { srand(7); for (i = 0; i < 50000; ++i) { t = i * 0.2; d = 0.25 + 0.35 * rand(); printf "%12.3f%12.4f\n", t, d >> table; printf "%12.4f%12.3f\n", d, t > plain } }'; seq 3 0.5 7.5 > "$data/ten.dat"; }
[ -s "$data/no_half.dat" ] || awk 'BEGIN { for (i = 0; i < 50000; ++i) { print "5.000" > "'"$data/cc_half.dat"'"; print (i < 25000 ? "2.500" : "4.500") > "'"$data/no_half.dat"'" } }'

ionlock=build/ionlock
floors=build/bench
big="-cc $data/cc50k.dat -no $data/no50k.dat"
huge="-cc $data/cc1m.dat -no $data/no1m.dat"
small="-cc $data/cc1k.dat -no $data/no1k.dat"
example="-cc ../examples/cc.dat -no ../examples/no.dat"
half="-cc $data/cc_half.dat -no $data/no_half.dat"

short_cmds=(
    "$ionlock $big"
    "$floors/read_floor $data/cc50k.dat $data/no50k.dat"
    "$floors/rand_floor 75000"
    "/bin/true"
    "$ionlock $small"
    "$floors/read_floor $data/cc1k.dat $data/no1k.dat"
    "$ionlock $example -e" "$ionlock $example" "$ionlock $half -e" "$ionlock $half"
    "cat $data/cc50k.dat $data/no50k.dat"
    "$ionlock $huge"
    "cat $data/cc1m.dat $data/no1m.dat"
    "$ionlock -cc $data/table50k.xvg -no $data/table50k.xvg" "$ionlock -cc $data/pairs50k.dat -no $data/pairs50k.dat" "$ionlock -cc $data/ten.dat -no $data/ten.dat"
    "$ionlock $huge -from auto" "$ionlock $huge -e"
    "env IONLOCK_THREADS=1 $ionlock $huge -from auto" "env IONLOCK_THREADS=1 $ionlock $huge -e"
)
long_cmds=(
    "$ionlock $big -s 50000 -p 2000"
    "$floors/rand_floor 100000000"
    "env IONLOCK_THREADS=1 $ionlock $big -s 50000 -p 2000"
)

# One hyperfine call per round runs each command once, in the order given; the times go to
# build/times/TAG.K, one line per round, K the command's place in the list.
time_rounds() {
    local n=$1 tag=$2
    shift 2
    local i
    for ((i = 0; i <= n; ++i)); do
        hyperfine -N --runs 1 --style none --export-json build/round.json "$@" >/dev/null 2>&1
        # Round 0 is the warm-up: the page cache, the CPU's frequency and the binaries settle.
        ((i == 0)) && continue
        python3 - "$tag" <<'PY'
import json, sys
tag = sys.argv[1]
for k, result in enumerate(json.load(open("build/round.json"))["results"]):
    with open("build/times/%s.%d" % (tag, k), "a") as out:
        out.write("%.9f\n" % result["times"][0])
PY
    done
}

rm -rf build/times
mkdir -p build/times
time_rounds "$rounds" short "${short_cmds[@]}"
time_rounds "$long_rounds" long "${long_cmds[@]}"

peak_kib() {
    /usr/bin/time -v "$@" 2>&1 >/dev/null | awk '/Maximum resident set size/ {print $6}'
}
rss_ionlock=$(peak_kib $ionlock $big)
rss_trivial=$(peak_kib $floors/trivial)
rss_hello=$(peak_kib $floors/hello_cxx)
rss_huge=$(peak_kib $ionlock $huge)
# The peak that GNU time reports lags behind for threads (the kernel counts their pages in
# batches), so the resident memory of threads is read from /proc while they draw: a bootstrap of
# 5*10^9 draws, sampled every 20 ms for at most a second, the largest sample kept, and then
# stopped. On many CPUs the draws may end within the first samples.
rss_drawing() {
    IONLOCK_THREADS=$1 $ionlock $big -s 50000 -p 100000 >/dev/null &
    local pid=$! peak=0 now
    for _ in $(seq 50); do
        now=$(awk '/^VmRSS/ {print $2}' /proc/$pid/status 2>/dev/null) || break
        [ -n "$now" ] || break
        [ "$now" -gt "$peak" ] && peak=$now
        sleep 0.02
    done
    kill $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
    echo "$peak"
}
rss_one=$(rss_drawing 1)
rss_all=$(rss_drawing "$(nproc)")

python3 - "$rss_ionlock" "$rss_trivial" "$rss_hello" "$rss_one" "$rss_all" "$(nproc)" "$rss_huge" <<'PY'
import statistics, sys

def times(tag, k):
    return [float(t) for t in open("build/times/%s.%d" % (tag, k))]

(ion_big, read_big, rand_75k, true, ion_small, read_small, e_ex, no_e_ex, e_half, no_e_half,
 cat_big, ion_huge, cat_huge) = (times("short", k) for k in range(13))
ion_long, rand_1e8, ion_long_one = (times("long", k) for k in range(3))
table, table_plain, ten_frames = (times("short", k) for k in range(13, 16))
auto_huge, e_huge, auto_huge_one, e_huge_one = (times("short", k) for k in range(16, 20))

def report(name, ratios, target, what):
    print("%s = %.3f  (target <= %s; per-round ratios %.3f to %.3f, %d rounds) %s"
          % (name, statistics.median(ratios), target, min(ratios), max(ratios), len(ratios), what))

t1 = [i / (r + n - t) for i, r, n, t in zip(ion_big, read_big, rand_75k, true)]
t2 = [i / n for i, n in zip(ion_long, rand_1e8)]
t3 = [i / (r + n - t) for i, r, n, t in zip(ion_small, read_small, rand_75k, true)]
report("T1", t1, "1.15", "default run, 50000 frames")
report("T1'", t1, "0.50", "default run, 50000 frames")
report("T2", t2, "0.70", "-s 50000 -p 2000, 10^8 draws")
report("T3", t3, "1.10", "default run, 1000 frames")
report("E1", [e / n for e, n in zip(e_ex, no_e_ex)], "1.5", "-e on examples/ / without")
report("E2", [e / n for e, n in zip(e_half, no_e_half)], "5", "-e on 50000 frames, first half locked / without")
cpus = int(sys.argv[6])
report("T2'", [i / n for i, n in zip(ion_long_one, rand_1e8)], "0.25", "-s 50000 -p 2000, one thread")
report('T2"', t2, "0.05 with 8 or more CPUs", "-s 50000 -p 2000, %d threads" % cpus)
report("A1", [a / e for a, e in zip(auto_huge, e_huge)], "3", "-from auto / -e, 10^6 frames")
report("A1'", [a / e for a, e in zip(auto_huge_one, e_huge_one)], "3", "-from auto / -e, 10^6 frames, one thread")
report("W1", [i / c for i, c in zip(ion_big, cat_big)], "1.6", "default run, 50000 frames / cat of its files")
report("W2", [i / c for i, c in zip(ion_huge, cat_huge)], "1.6", "default run, 10^6 frames / cat of its files")
report("W2/W1", [((h - t) / 2e6) / ((b - t) / 1e5) for h, b, t in zip(ion_huge, ion_big, true)], "1.2",
       "per value, 10^6 frames / 50000 frames, each less /bin/true")
report("R1", [(t - o) / (p - o) for t, p, o in zip(table, table_plain, ten_frames)], "1.3",
       "default run on an .xvg pair of 50000 lines x 2 numbers in nm / on a plain pair of the same 100000 numbers, "
       "each less a default run on 10 frames")

ms = lambda xs: 1000 * statistics.median(xs)
print("median times, ms: ionlock 50000 frames %.2f, read floor %.2f, rand floor 75000 %.2f, /bin/true %.2f"
      % (ms(ion_big), ms(read_big), ms(rand_75k), ms(true)))
print("                  ionlock 1000 frames %.2f, read floor %.2f" % (ms(ion_small), ms(read_small)))
print("                  cat 50000 frames %.2f; ionlock 10^6 frames %.2f, cat %.2f"
      % (ms(cat_big), ms(ion_huge), ms(cat_huge)))
print("                  ionlock 10^8 draws %.1f (one thread %.1f), rand floor 10^8 %.1f"
      % (ms(ion_long), ms(ion_long_one), ms(rand_1e8)))

ion, trivial, hello = (int(x) for x in sys.argv[1:4])
print("peak RSS, KiB: ionlock default run %d; trivial C++ program (C library only) %d, %+d;"
      " C++ hello world (iostream) %d, %+d" % (ion, trivial, ion - trivial, hello, ion - hello))
one, every = int(sys.argv[4]), int(sys.argv[5])
print("RSS while drawing, KiB: one thread %d, %d threads %d: %+.1f per thread (target < 100)"
      % (one, cpus, every, (every - one) / cpus))
print("peak RSS, KiB: ionlock default run on 10^6 frames %d" % int(sys.argv[7]))
PY
