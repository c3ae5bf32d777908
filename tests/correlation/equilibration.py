"""The start of a lock series that maximises its effective frames, and the chi-square of
replicas with one g, worked from pymbar and scipy as the report's rules define them.

- Start: the candidates are t0 = floor(k * N / 100) for k = 0 ... 50; g(t0) is pymbar's
  statisticalInefficiency(fast=False, mintime=3) of frames t0 ... N-1 (the g of `ionlock -e`); a
  candidate whose frames all hold one state has no g and is passed over; the first candidate
  with the largest (N - t0) / g(t0) wins, and t0 = 0 where none is left. pymbar's own
  detectEquilibration scans every frame and counts (N - t0 + 1) / g: not this rule.
- One g: the g that, put into the error formula with the pooled frames and locked count, gives
  the combined error of the replicas; each replica's sigma takes its own frames and locked count
  with that g, and Q sums (E_i - E_pooled)^2 / sigma_i^2 over the replicas that have an energy
  and a sigma.

Everything takes 0/1 numpy arrays (1 = locked). The g is pymbar's unless a caller passes
another function of the same meaning (the calibration in bench/ passes a faster one).
"""
import math
from collections import namedtuple

import numpy as np
from pymbar import timeseries
from scipy import stats

from lock_series import energy, factor

Start = namedtuple("Start", "frame frames effective_from_start effective_from_zero candidates")


def inefficiency(x):
    """pymbar's g of the series, or None where every frame holds one state."""
    if x.min() == x.max():
        return None
    return timeseries.statisticalInefficiency(x.astype(float), fast=False, mintime=3)


def fast_inefficiency(x, mintime=3):
    """pymbar's g by its own rule (sum the normalised autocorrelation, weighted by 1 - t/N, up
    to the first t > mintime where it is 0 or less), with the autocorrelation of all lags from
    one FFT: agrees with pymbar to rounding, hundreds of times faster on long correlations."""
    n = len(x)
    if x.min() == x.max():
        return None
    d = x.astype(np.float64) - x.mean()
    sigma2 = (d * d).mean()
    size = 1 << (2 * n - 1).bit_length()
    f = np.fft.rfft(d, size)
    acov = np.fft.irfft(f * np.conj(f), size)[:n - 1]
    t = np.arange(1, n - 1)
    c = acov[1:n - 1] / ((n - t) * sigma2)
    stop = np.nonzero((c <= 0) & (t > mintime))[0]
    last = stop[0] if len(stop) else len(t)
    g = 1.0 + 2.0 * np.sum(c[:last] * (1.0 - t[:last] / n))
    return max(g, 1.0)


def detect_start(x, g_of=inefficiency):
    """The start the rule picks, its effective frames and those from frame 0 (nan where no g)."""
    n = len(x)
    candidates = []
    best = None
    for k in range(51):
        t0 = k * n // 100
        g = g_of(x[t0:])
        if g is None:
            continue
        effective = (n - t0) / g
        candidates.append((t0, effective))
        if best is None or effective > best[1]:
            best = (t0, effective)
    g0 = g_of(x)
    from_zero = n / g0 if g0 is not None else math.nan
    if best is None:
        return Start(0, n, from_zero, from_zero, candidates)
    return Start(best[0], n, best[1], from_zero, candidates)


def close_starts(start, relative=1e-9):
    """The candidates whose effective frames are within rounding of the best: where two of them
    tie that closely, g summed in integers (the program) and in floating point (pymbar) may pick
    either."""
    if not start.candidates:
        return {start.frame}
    best = max(e for _, e in start.candidates)
    return {t0 for t0, e in start.candidates if e >= best * (1 - relative)}


def start_line(start, replica=None):
    where = "Start detected" if replica is None else "Start detected in replica %i" % replica
    return "%s: frame %i of %i (%.0f effective frames from there, %.0f from frame 0)" % (
        where, start.frame, start.frames, start.effective_from_start, start.effective_from_zero)


def error_of(n, locked, g):
    """The -e error of the energy, cal/mol, or None where it is withheld (below 2 independent
    frames of each state) or g is not defined."""
    if g is None or locked / g < 2 or (n - locked) / g < 2:
        return None
    return abs(factor) * math.sqrt(g * n / (locked * (n - locked)))


def unequilibrated_line(x, start, g_of=inefficiency):
    """The warning of one run, or None: the energy from the detected start differs from that of
    the whole by more than twice its -e error."""
    if start.frame == 0:
        return None
    n, locked = len(x), int(x.sum())
    tail = x[start.frame:]
    tail_locked = int(tail.sum())
    whole, cut = energy(locked, n), energy(tail_locked, len(tail))
    error = error_of(len(tail), tail_locked, g_of(tail))
    if not (math.isfinite(whole) and math.isfinite(cut)) or error is None:
        return None
    if abs(cut - whole) <= 2 * error:
        return None
    return ("The start looks unequilibrated: from frame %i on, %.2f +- %.2f ccal/mol; try -from auto"
            % (start.frame, cut / 1000, error / 1000))


def counts(replicas, g_of=inefficiency):
    """(frames, locked, g or None) of each replica."""
    return [(len(x), int(x.sum()), g_of(x)) for x in replicas]


def combined_error(table):
    """The combined -e error of replicas, cal/mol, or None where it is withheld: each replica's
    g weighs its own variance of the pooled fraction."""
    n_all = sum(n for n, _, _ in table)
    l_all = sum(l for _, l, _ in table)
    with_g = [(n, l, g) for n, l, g in table if g is not None]
    if not with_g:
        return None
    locked_samples = sum(l / g for n, l, g in with_g)
    unlocked_samples = sum((n - l) / g for n, l, g in with_g)
    if locked_samples < 2 or unlocked_samples < 2:
        return None
    p = l_all / n_all
    variance = sum(g * l * (n - l) / n for n, l, g in with_g) / n_all ** 2
    return abs(factor) * math.sqrt(variance) / (p * (1 - p))


def unequilibrated_replicas_line(replicas, starts, g_of=inefficiency):
    """The warning of replicas, or None: the pooled energy with each replica from its detected
    start against the pooled energy of all frames, with the combined error of the former."""
    if all(s.frame == 0 for s in starts):
        return None
    cut = [x[s.frame:] for x, s in zip(replicas, starts)]
    whole_energy = energy(sum(int(x.sum()) for x in replicas), sum(len(x) for x in replicas))
    cut_energy = energy(sum(int(x.sum()) for x in cut), sum(len(x) for x in cut))
    error = combined_error(counts(cut, g_of))
    if not (math.isfinite(whole_energy) and math.isfinite(cut_energy)) or error is None:
        return None
    if abs(cut_energy - whole_energy) <= 2 * error:
        return None
    return ("The starts look unequilibrated: with each replica from its detected start, "
            "%.2f +- %.2f ccal/mol; try -from auto" % (cut_energy / 1000, error / 1000))


def one_g(table):
    """The g that the error formula needs, with the pooled frames and locked count, to give the
    combined error: N * var(pooled fraction) / (p (1 - p)). None without any replica's g."""
    n_all = sum(n for n, _, _ in table)
    l_all = sum(l for _, l, _ in table)
    with_g = [(n, l, g) for n, l, g in table if g is not None]
    if not with_g or l_all in (0, n_all):
        return None
    p = l_all / n_all
    variance = sum(g * l * (n - l) / n for n, l, g in with_g) / n_all ** 2
    return n_all * variance / (p * (1 - p))


def chi_square_one_g(table, form="energy"):
    """(Q, degrees of freedom, p) of the replicas against their errors with one g, or None where
    fewer than two replicas take part. form "energy": Q = sum (E_i - E)^2 / sigma_i^2 with
    sigma_i = |factor| sqrt(g n_i / (l_i (n_i - l_i))), each replica's own frames and locked
    count. form "fraction": the test as it is made with each replica's own g, sum (l_i/n_i - p)^2
    / (g p (1 - p) / n_i), with the one g in its place; its terms are the first order of the
    energy form's."""
    g = one_g(table)
    if g is None:
        return None
    n_all = sum(n for n, _, _ in table)
    l_all = sum(l for _, l, _ in table)
    p = l_all / n_all
    pooled = energy(l_all, n_all)
    terms = []
    for n, l, own_g in table:
        if own_g is None:
            continue
        if form == "energy":
            sigma2 = factor ** 2 * g * n / (l * (n - l))
            terms.append((energy(l, n) - pooled) ** 2 / sigma2)
        else:
            terms.append((l / n - p) ** 2 / (g * p * (1 - p) / n))
    if len(terms) < 2:
        return None
    q = sum(terms)
    dof = len(terms) - 1
    return q, dof, stats.chi2.sf(q, dof)


def chi_square_lines(test):
    if test is None:
        return ["Replicas against their errors: not defined"]
    q, dof, p_value = test
    lines = ["Replicas against their errors: chi-square %.1f on %i degrees of freedom, p = %.3f"
             % (q, dof, p_value)]
    if p_value < 0.05:
        lines.append("The replicas differ more than their errors allow: quote the replica error")
    return lines
