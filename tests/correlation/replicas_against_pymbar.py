"""`ionlock -rep ... -e` against pymbar and scipy.

For sets of generated replicas (two-state lock chains), every line that stage 3 prints with -rep
and -e must be the one that pymbar's statisticalInefficiency (fast=False, mintime=3) of each
replica, scipy's t.ppf and chi2.sf, and the report's formulas worked here in numpy give (the
chi-square with one g for all replicas, that of the combined error). One set
holds a replica of 10^6 frames. pymbar sums in floating point and ionlock in integers, so a g
may differ in its last digits; the lines are compared as printed.

Needs Debian's python3-pymbar, python3-numpy and python3-scipy: run with /usr/bin/python3.
Status 77 when they are missing.

usage: replicas_against_pymbar.py IONLOCK
"""
import math
import os
import subprocess
import sys
import tempfile

try:
    import numpy as np
    from pymbar import timeseries
    from scipy import stats
    from lock_series import energy, factor, markov_lock_series, write_series
except ImportError as missing:
    print("pymbar, numpy or scipy is missing (%s): skipped" % missing)
    sys.exit(77)

ionlock = sys.argv[1]
failures = []


def expected_lines(replicas):
    """Stage 3's lines from the table to the chi-square test."""
    n_all = sum(len(x) for x in replicas)
    l_all = sum(int(x.sum()) for x in replicas)
    p = l_all / n_all
    pooled = energy(l_all, n_all)
    lines = ["Replica   Frames   Locked   Energy    Error         g"]
    with_g = []
    for number, x in enumerate(replicas, 1):
        n, l = len(x), int(x.sum())
        row = "%7i  %7i  %7i   %6.2f" % (number, n, l, energy(l, n) / 1000)
        if 0 < l < n:
            g = timeseries.statisticalInefficiency(x.astype(float), fast=False, mintime=3)
            with_g.append((n, l, g))
            if l / g < 2 or (n - l) / g < 2:
                row += "   %6s%10.1f" % ("-", g)
            else:
                row += "   %6.2f%10.1f" % (abs(factor) * math.sqrt(g * n / (l * (n - l))) / 1000, g)
        else:
            row += "   %6s%10s" % ("-", "-")
        lines.append(row)
    lines.append("Ionic lock exists: %4i from %4i ns" % (l_all, n_all))
    lines.append("Initial trajectory energy: %5.2f ccal/mol" % (pooled / 1000))
    r = len(replicas)
    s2 = r / (r - 1) * sum((int(x.sum()) - p * len(x)) ** 2 for x in replicas) / n_all ** 2
    sigma = abs(factor) * math.sqrt(s2) / (p * (1 - p))
    t = stats.t.ppf(0.975, r - 1)
    lines.append("Replica error: +- %.2f ccal/mol from %i replicas; 95 %% interval %.2f to %.2f"
                 % (sigma / 1000, r, (pooled - t * sigma) / 1000, (pooled + t * sigma) / 1000))
    effective = sum(n / g for n, l, g in with_g)
    locked_samples = sum(l / g for n, l, g in with_g)
    unlocked_samples = sum((n - l) / g for n, l, g in with_g)
    lines.append("Statistical inefficiency: combined over %i replicas; effective frames: %.0f of %i"
                 % (r, effective, n_all))
    variance = sum(g * l * (n - l) / n for n, l, g in with_g) / n_all ** 2
    if locked_samples < 2 or unlocked_samples < 2:
        lines.append("Trajectory energy error: not enough independent frames (%.1f locked, %.1f unlocked; "
                     "2 of each needed)" % (locked_samples, unlocked_samples))
    else:
        lines.append("Trajectory energy error: +- %.2f ccal/mol"
                     % (abs(factor) * math.sqrt(variance) / (p * (1 - p)) / 1000))
        if locked_samples < 5 or unlocked_samples < 5:
            lines.append("Caution: fewer than 5 independent frames in one state; "
                         "the error is itself uncertain by half or more")
    # The test takes one g for all: the one that gives the combined error with the pooled frames
    # and locked count; each replica's error is that of its own frames and locked count with it.
    one_g = n_all * variance / (p * (1 - p))
    q = sum((energy(l, n) - pooled) ** 2 / (factor ** 2 * one_g * n / (l * (n - l))) for n, l, g in with_g)
    dof = len(with_g) - 1
    p_value = stats.chi2.sf(q, dof)
    lines.append("Replicas against their errors: chi-square %.1f on %i degrees of freedom, p = %.3f"
                 % (q, dof, p_value))
    if p_value < 0.05:
        lines.append("The replicas differ more than their errors allow: quote the replica error")
    return lines


def check(name, replicas, scratch):
    args = [ionlock, "-e", "-s", "1", "-p", "1"]
    for k, x in enumerate(replicas):
        args += ["-rep", *write_series(scratch, x, "r%d" % k)]
    report = subprocess.run(args, capture_output=True, text=True).stdout.splitlines()
    start = report.index("3) Calculating") + 1
    # The warning of an unequilibrated start has a test of its own (start_against_pymbar.py).
    got = [line for line in report[start:report.index(" " * 46 + "done", start)]
           if not line.startswith("The starts look unequilibrated")]
    want = expected_lines(replicas)
    if got != want:
        failures.append("%s:\n  the report says\n    %s\n  pymbar and scipy give\n    %s"
                        % (name, "\n    ".join(got), "\n    ".join(want)))
    print("%-40s %s" % (name, " | ".join(got[-3:])))


sets = [
    ("two replicas of one chain", [markov_lock_series(5000, 0.02, 0.02, s) for s in (1, 2)]),
    ("unequal lengths",
     [markov_lock_series(n, 0.05, 0.02, s) for n, s in ((3000, 3), (12000, 4), (700, 5))]),
    ("five replicas", [markov_lock_series(4000, 0.01, 0.03, s) for s in range(10, 15)]),
    ("one replica all locked, one none",
     [np.ones(500, dtype=int), np.zeros(800, dtype=int), markov_lock_series(3000, 0.05, 0.05, 7),
      markov_lock_series(3000, 0.05, 0.05, 8)]),
    # Replicas of different fractions: the chi-square far above its degrees of freedom.
    ("replicas that disagree", [markov_lock_series(20000, a, 0.05, s) for a, s in ((0.01, 20), (0.2, 21))]),
    ("fifty short replicas", [markov_lock_series(300, 0.1, 0.1, 100 + s) for s in range(50)]),
    ("a replica of a million frames",
     [markov_lock_series(1000000, 0.1, 0.2, 30), markov_lock_series(2000, 0.1, 0.2, 31)]),
]

with tempfile.TemporaryDirectory() as scratch:
    for name, replicas in sets:
        check(name, replicas, scratch)

for failure in failures:
    print("FAIL: " + failure)
sys.exit(1 if failures else 0)
