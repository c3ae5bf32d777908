"""`ionlock -e` against pymbar, the field's reference implementation of the statistical inefficiency.

For generated lock series of several correlation lengths, and for the example trajectory, g from
pymbar's timeseries.statisticalInefficiency(x, fast=False, mintime=3) must agree with the g of
ionlock (both of its paths, to 17 digits through inefficiency_of) within 1e-9 relative, and the
report lines of `ionlock -e` must be those that pymbar's g gives. pymbar sums in floating point
and ionlock in integers, hence the tolerance.

Needs Debian's python3-pymbar and python3-numpy: run with /usr/bin/python3. Status 77 when they
are missing.

usage: against_pymbar.py IONLOCK INEFFICIENCY_OF EXAMPLES_DIR
"""
import math
import os
import subprocess
import sys
import tempfile

try:
    import numpy as np
    from pymbar import timeseries
    from lock_series import energy, markov_lock_series, write_series
except ImportError as missing:
    print("pymbar or numpy is missing (%s): skipped" % missing)
    sys.exit(77)

ionlock, inefficiency_of, examples = sys.argv[1:4]
failures = []


def error_of(x, g):
    """The error of the energy, ccal/mol, or None where it is withheld (below 2 of each)."""
    n = len(x)
    locked = int(x.sum())
    if locked / g < 2 or (n - locked) / g < 2:
        return None
    return 1.99 * 313.0 * np.sqrt(g * n / (locked * (n - locked))) / 1000


def expected_lines(x, g):
    """The report lines of -e, as the report's rules make them from g, and the halves from
    pymbar's g of each half."""
    n = len(x)
    locked = int(x.sum())
    lines = ["Statistical inefficiency: %.1f frames; effective frames: %.0f of %i" % (g, n / g, n)]
    error = error_of(x, g)
    if error is None:
        lines.append("Trajectory energy error: not enough independent frames "
                     "(%.1f locked, %.1f unlocked; 2 of each needed)" % (locked / g, (n - locked) / g))
        return lines
    lines.append("Trajectory energy error: +- %.2f ccal/mol" % error)
    if locked / g < 5 or (n - locked) / g < 5:
        lines.append("Caution: fewer than 5 independent frames in one state; "
                     "the error is itself uncertain by half or more")
    halves = (x[:n // 2], x[n // 2:])
    energies = [energy(int(h.sum()), len(h)) / 1000 for h in halves]
    errors = []
    for h in halves:
        if 0 < h.sum() < len(h):
            errors.append(error_of(h, timeseries.statisticalInefficiency(h.astype(float), fast=False, mintime=3)))
        else:
            errors.append(None)
    if None in errors:
        lines.append("Halves: %.2f and %.2f ccal/mol; the error of a half is not defined" % tuple(energies))
        return lines
    z = abs(energies[0] - energies[1]) / math.sqrt(errors[0] ** 2 + errors[1] ** 2)
    lines.append("Halves: %.2f +- %.2f and %.2f +- %.2f ccal/mol, %.1f standard errors apart"
                 % (energies[0], errors[0], energies[1], errors[1], z))
    if z > 2:
        lines.append("The halves differ more than their errors allow: the run may not have converged")
    return lines


def check(name, x, cc, no):
    reference = timeseries.statisticalInefficiency(x.astype(float), fast=False, mintime=3)
    values = subprocess.run([inefficiency_of, cc, no], capture_output=True, text=True, check=True).stdout.split()
    for path, value in zip(("this processor's", "AVX2", "baseline"), values):
        g = float(value)
        if abs(g - reference) > 1e-9 * reference:
            failures.append("%s: g = %.17g by the %s path, pymbar %.17g" % (name, g, path, reference))
    report = subprocess.run([ionlock, "-cc", cc, "-no", no, "-e", "-s", "1", "-p", "1"],
                            capture_output=True, text=True).stdout.splitlines()
    got = [line for line in report
           if line.startswith(("Statistical inefficiency:", "Trajectory energy error:", "Caution:", "Halves:",
                               "The halves differ"))]
    want = expected_lines(x, reference)
    if got != want:
        failures.append("%s: the report says %s, pymbar's g gives %s" % (name, got, want))
    print("%-44s g = %12.4f (pymbar %12.4f)  %s" % (name, float(values[0]), reference, " | ".join(got)))


# (name, frames, leave locked, leave open): correlation lengths from a frame to thousands.
generated = [
    ("uncorrelated, 50000 frames", 50000, 0.5, 0.5),
    ("anticorrelated, 50000 frames", 50000, 0.9, 0.9),
    ("10-frame stays, 50000 frames", 50000, 0.1, 0.1),
    ("100-frame locks, 50000 frames", 50000, 0.01, 0.03),
    ("1000-frame stays, 50000 frames", 50000, 0.001, 0.001),
    ("5000-frame stays, 50000 frames: too few", 50000, 0.0002, 0.0002),
    ("30-frame stays, 777 frames", 777, 0.03, 0.03),
    ("200-frame stays, 10007 frames", 10007, 0.005, 0.005),
    ("rare locks, 4097 frames", 4097, 0.2, 0.01),
]

with tempfile.TemporaryDirectory() as scratch:
    for seed, (name, frames, leave_locked, leave_open) in enumerate(generated):
        x = markov_lock_series(frames, leave_locked, leave_open, 1000 + seed)
        check(name, x, *write_series(scratch, x))
    half = np.array([1] * 25000 + [0] * 25000)
    check("first half locked, 50000 frames", half, *write_series(scratch, half))
    # The halves check on series made for it: two equal halves, halves of different fractions
    # (a run that has not converged), and a half in which every frame is locked.
    once = markov_lock_series(10000, 0.05, 0.05, 40)
    check("two equal halves, 20000 frames", np.concatenate([once, once]), *write_series(scratch, np.concatenate([once, once])))
    apart = np.concatenate([markov_lock_series(10000, 0.02, 0.08, 41), markov_lock_series(10000, 0.08, 0.02, 42)])
    check("halves far apart, 20000 frames", apart, *write_series(scratch, apart))
    locked_half = np.concatenate([np.ones(5000, dtype=int), markov_lock_series(5000, 0.05, 0.05, 43)])
    check("first half all locked, 10000 frames", locked_half, *write_series(scratch, locked_half))

for cc_name in ("cc.dat", "cc_ca.dat"):
    cc = os.path.join(examples, cc_name)
    no = os.path.join(examples, "no.dat")
    x = ((np.loadtxt(cc) <= 9.0) & (np.loadtxt(no) <= 3.0)).astype(int)
    check("examples/%s, examples/no.dat" % cc_name, x, cc, no)

for failure in failures:
    print("FAIL: " + failure)
sys.exit(1 if failures else 0)
