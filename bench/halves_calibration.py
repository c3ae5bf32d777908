#!/usr/bin/env python3
"""How often the halves check of -e says "differ" (z > 2) on runs that have converged as well
as a run can: many independent simulated lock series of one process each, run through
`ionlock -e`, the share of z > 2 among those that print the halves with their errors.

  markov     a stationary two-state Markov chain (mean stays of 50 locked and 50 open frames):
             z should exceed 2 about 5 % of the time, as a normal deviate does
  pareto     stays of 20 frames times a Pareto variate of index 1.5 (a lock that now and then holds
             for very long): the correlation time has no finite value, the halves' errors are too
             small, and z > 2 comes out much more often

usage: halves_calibration.py IONLOCK [RUNS [FRAMES]]    (defaults 400 and 20000)
"""
import os
import random
import subprocess
import sys
import tempfile

ionlock = sys.argv[1]
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 400
frames = int(sys.argv[3]) if len(sys.argv) > 3 else 20000
scale = 20  # frames: the shortest stay; the mean stay is three times that


def markov(rng):
    x, state = [], rng.random() < 0.5
    for _ in range(frames):
        if rng.random() < 1 / 50:
            state = not state
        x.append(state)
    return x


def pareto(rng):
    x, state = [], rng.random() < 0.5
    while len(x) < frames:
        stay = int(scale * rng.paretovariate(1.5))
        x.extend([state] * max(stay, 1))
        state = not state
    return x[:frames]


def differ(x, scratch):
    cc, no = os.path.join(scratch, "cc"), os.path.join(scratch, "no")
    with open(cc, "w") as out:
        out.write("5.000\n" * len(x))
    with open(no, "w") as out:
        out.writelines("2.500\n" if v else "4.500\n" for v in x)
    report = subprocess.run([ionlock, "-e", "-cc", cc, "-no", no, "-s", "1", "-p", "1"],
                            capture_output=True, text=True).stdout
    if "standard errors apart" not in report:
        return None
    return "The halves differ more than their errors allow" in report


with tempfile.TemporaryDirectory() as scratch:
    for name, process in (("markov", markov), ("pareto", pareto)):
        rng = random.Random(name)
        zs = [z for z in (differ(process(rng), scratch) for _ in range(runs)) if z is not None]
        above = sum(zs)
        print("%-7s %d runs of %d frames: halves with errors in %d, z > 2 in %d (%.1f %%)"
              % (name, runs, frames, len(zs), above, 100.0 * above / max(len(zs), 1)))
