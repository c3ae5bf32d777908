#!/usr/bin/env python3
"""Times what long series and replicas cost, side by side, and prints the ratios:
  E3  -e on a 10^6-frame two-state series, mean dwell 1000 frames / the same run without -e
  E4  -e on 10^6 frames, the first half locked (the most lags there are), seconds on one CPU
  A2  -from auto on the 10^6 frames of E3 / -e on them
  L1  -rep of 8 replicas of 10^5 frames with -e / 8 times one such replica (linear: about 1)
  K1  -k on examples/ / the same run without -k
  C1  -conv on examples/ (its 40 estimates with their g) / the same run with -e
  C2  -conv on the 10^6-frame series of E3 / the same run with -e
The commands run in turn, one run of each per round, after a warm-up round; a ratio is taken
per round and the median of these is printed, so that a machine shared with other work slows
both sides of a ratio alike. E4 runs pinned to one CPU.

usage: long_series.py IONLOCK [ROUNDS]      (bench/run.sh builds IONLOCK: build/ionlock)
"""
import os
import random
import statistics
import subprocess
import sys
import time

ionlock = sys.argv[1]
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 11
here = os.path.dirname(os.path.abspath(__file__))
data = os.path.join(here, "build", "data")
examples = os.path.join(here, "..", "examples")
os.makedirs(data, exist_ok=True)


def two_state(path_cc, path_no, frames, dwell, seed, first_half=False):
    if os.path.exists(path_no) and os.path.getsize(path_no) > 0:
        return
    rng = random.Random(seed)
    locked = False
    with open(path_cc, "w") as cc, open(path_no, "w") as no:
        for i in range(frames):
            if first_half:
                locked = i < frames // 2
            elif rng.random() < 1 / dwell:
                locked = not locked
            cc.write("5.000\n")
            no.write("%.3f\n" % (2.5 + rng.random() * 0.4 if locked else 3.2 + rng.random() * 2))


million = (os.path.join(data, "cc_1m_dwell.dat"), os.path.join(data, "no_1m_dwell.dat"))
two_state(*million, 1000000, 1000, 1)
half = (os.path.join(data, "cc_1m_half.dat"), os.path.join(data, "no_1m_half.dat"))
two_state(*half, 1000000, 1, 2, first_half=True)
reps = []
for r in range(8):
    pair = (os.path.join(data, "cc_rep%d.dat" % r), os.path.join(data, "no_rep%d.dat" % r))
    two_state(*pair, 100000, 200, 10 + r)
    reps += ["-rep", *pair]

quiet = ["-s", "1", "-p", "1"]
commands = {
    "e3_with": [ionlock, "-cc", million[0], "-no", million[1], "-e"] + quiet,
    "e3_without": [ionlock, "-cc", million[0], "-no", million[1]] + quiet,
    "a2_auto": [ionlock, "-cc", million[0], "-no", million[1], "-from", "auto"] + quiet,
    "e4": ["taskset", "-c", str(min(os.sched_getaffinity(0))), ionlock, "-cc", half[0], "-no", half[1], "-e"] + quiet,
    "r1_eight": [ionlock, "-e"] + reps + quiet,
    "r1_one": [ionlock, "-e"] + reps[:3] + quiet,
    "k1_with": [ionlock, "-k", "-cc", os.path.join(examples, "cc.dat"), "-no", os.path.join(examples, "no.dat")],
    "k1_without": [ionlock, "-cc", os.path.join(examples, "cc.dat"), "-no", os.path.join(examples, "no.dat")],
    "c1_conv": [ionlock, "-cc", os.path.join(examples, "cc.dat"), "-no", os.path.join(examples, "no.dat"),
                "-conv", os.devnull],
    "c1_e": [ionlock, "-cc", os.path.join(examples, "cc.dat"), "-no", os.path.join(examples, "no.dat"), "-e"],
    "c2_conv": [ionlock, "-cc", million[0], "-no", million[1], "-conv", os.devnull] + quiet,
    "c2_e": [ionlock, "-cc", million[0], "-no", million[1], "-e"] + quiet,
}
times = {name: [] for name in commands}
for round_no in range(rounds + 1):
    for name, command in commands.items():
        start = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, check=True)
        if round_no > 0:
            times[name].append(time.perf_counter() - start)


def report(name, ratios, target, what):
    print("%s = %.3f  (target <= %s; per-round %.3f to %.3f, %d rounds) %s"
          % (name, statistics.median(ratios), target, min(ratios), max(ratios), len(ratios), what))


ratio = lambda a, b, k=1: [x / (k * y) for x, y in zip(times[a], times[b])]
report("E3", ratio("e3_with", "e3_without"), "2", "-e on 10^6 frames, mean dwell 1000 / without -e")
report("A2", ratio("a2_auto", "e3_with"), "3", "-from auto on 10^6 frames, mean dwell 1000 / -e")
report("E4", times["e4"], "3 s", "-e on 10^6 frames, first half locked, one CPU, seconds")
report("L1", ratio("r1_eight", "r1_one", 8), "about 1", "-e on 8 replicas of 10^5 frames / 8 x one")
report("K1", ratio("k1_with", "k1_without"), "1.1", "-k on examples/ / without -k")
report("C1", ratio("c1_conv", "c1_e"), "none", "-conv on examples/ / -e")
report("C2", ratio("c2_conv", "c2_e"), "none", "-conv on 10^6 frames, mean dwell 1000 / -e")
