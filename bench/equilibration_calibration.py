#!/usr/bin/env python3
"""How honest the errors of `ionlock -e` and `-rep` are on lock series whose true energy is
known, with and without a start away from equilibrium: the rates that the detection of the start
(-from auto and the warning of -e) and the chi-square test with one g are meant to reach,
measured on the program and, beside it, on a direct implementation of their rules in numpy
(tests/correlation/equilibration.py, with an FFT for g), and printed against their targets.

Processes (locked mean / unlocked mean dwell, frames):
  markov A/B    a stationary two-state Markov chain: each frame leaves the locked state with
                probability 1/A and the open one with 1/B; the first frame is drawn from the
                stationary law. True energy -R T ln(A/B).
  pareto A/B    stays drawn from Pareto laws of index 2.5 with means A and B (minimum 0.6 A,
                0.6 B), in continuous time, looked at at each whole frame; the first stay is
                the stationary residual of its state's law, so the series is stationary.
                True energy -R T ln(A/B).
  locked start  the run starts in the locked state and holds it for its first 20 % of frames
                (the structure all runs started from), then goes on as markov 100/100 from the
                locked state. True energy that of markov 100/100, 0: the pooled energy is
                biased by about -0.25 kcal/mol.
  other lock    five replicas of markov 100/100 of which the last is markov with the same total
                mean stay and a true energy 0.5 kcal/mol higher.
One run has 50000 frames; a replica 10000 (50000 in the other lock's set).

Measured per cell: the share of runs that print the warning of an unequilibrated start; the
coverage of the true energy by -e's error (one run, one standard error) and by the 95 % replica
interval, without -from and with -from auto; the share of runs whose chi-square test fires
(p < 0.05). A rate the program cannot give (an option it does not have yet) shows as "-".

usage: equilibration_calibration.py IONLOCK [RUNS [JOBS]]    (defaults 100 and 4; RUNS 1000 for
the targets' own precision, some 10 times longer). Needs numpy, scipy and pymbar (Debian's
python3-numpy, python3-scipy, python3-pymbar).
"""
import json
import math
import multiprocessing
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "correlation"))
import numpy as np  # noqa: E402
from scipy import stats  # noqa: E402

import equilibration as eq  # noqa: E402
from lock_series import energy, factor  # noqa: E402

alpha = 2.5


def true_energy(a, b):
    return factor * math.log(a / b) / 1000


def markov(rng, frames, a, b, locked=None):
    """Alternating geometric stays (means a and b); the stationary start unless `locked` is given."""
    if locked is None:
        locked = rng.random() < a / (a + b)
    x = np.empty(frames, dtype=np.int8)
    at, state = 0, locked
    while at < frames:
        stay = rng.geometric(1 / (a if state else b))
        x[at:at + stay] = state
        at += stay
        state = not state
    return x


def pareto(rng, frames, a, b):
    """A stationary renewal process of Pareto stays, sampled at whole frames."""
    scale = {True: a * (alpha - 1) / alpha, False: b * (alpha - 1) / alpha}
    state = rng.random() < a / (a + b)
    # The stationary residual of a Pareto stay: uniform below the minimum with probability
    # (alpha - 1) / alpha, else Pareto of index alpha - 1 from the minimum.
    m = scale[state]
    first = rng.uniform(0, m) if rng.random() < (alpha - 1) / alpha else m * (1 + rng.pareto(alpha - 1))
    ends, states, t = [first], [state], first
    while t < frames:
        state = not state
        t += scale[state] * (1 + rng.pareto(alpha))
        ends.append(t)
        states.append(state)
    which = np.searchsorted(np.array(ends), np.arange(frames), side="right")
    return np.array(states, dtype=np.int8)[which]


def locked_start(rng, frames):
    held = frames // 5
    return np.concatenate([np.ones(held, dtype=np.int8), markov(rng, frames - held, 100, 100, locked=True)])


def other_lock_pair():
    # factor ln K = +500 cal/mol: K below 1, the lock rarer.
    k = math.exp(0.5 * 1000 / factor)
    return 200 * k / (1 + k), 200 / (1 + k)


# name, generator of one series, frames of a run / of a replica, true energy (kcal/mol)
processes = {
    "markov 100/100": (lambda rng, n: markov(rng, n, 100, 100), true_energy(100, 100)),
    "markov 2000/2000": (lambda rng, n: markov(rng, n, 2000, 2000), true_energy(2000, 2000)),
    "markov 20/380": (lambda rng, n: markov(rng, n, 20, 380), true_energy(20, 380)),
    "markov 20/1980": (lambda rng, n: markov(rng, n, 20, 1980), true_energy(20, 1980)),
    "pareto 100/100": (lambda rng, n: pareto(rng, n, 100, 100), true_energy(100, 100)),
    "pareto 20/380": (lambda rng, n: pareto(rng, n, 20, 380), true_energy(20, 380)),
    "locked start": (locked_start, true_energy(100, 100)),
}
replica_counts = (3, 5, 10)
cells = [(name, r) for name in processes for r in (1,) + replica_counts] + [("other lock", 5)]


def series_of(cell, rng):
    name, r = cell
    if name == "other lock":
        a, b = other_lock_pair()
        return [markov(rng, 50000, 100, 100) for _ in range(4)] + [markov(rng, 50000, a, b)]
    make = processes[name][0]
    return [make(rng, 50000)] if r == 1 else [make(rng, 10000) for _ in range(r)]


def write(directory, k, x):
    cc, no = os.path.join(directory, "r%d.cc" % k), os.path.join(directory, "r%d.no" % k)
    # A C-C distance of its own for each replica, all well within the reference: two replicas
    # that never lock would otherwise be copies of one another, which -rep refuses.
    with open(cc, "wb") as out:
        out.write(b"5.%03d\n" % k * len(x))
    with open(no, "wb") as out:
        out.write(b"".join(np.where(x == 1, b"2.500\n", b"4.500\n").tolist()))
    return cc, no


def run_program(ionlock, files, extra, directory):
    summary = os.path.join(directory, "summary.json")
    if len(files) == 1:
        args = ["-cc", files[0][0], "-no", files[0][1]]
    else:
        args = [w for pair in files for w in ("-rep", *pair)]
    done = subprocess.run([ionlock, *args, "-e", *extra, "-s", "1", "-p", "1", "-o", summary],
                          capture_output=True, text=True)
    with open(summary) as f:
        d = json.load(f)
    e = d["error"]
    out = {"energy": d["trajectory"]["energy_kcal_per_mol"],
           "error": e["energy_error_kcal_per_mol"] if e.get("verdict", e.get("error_verdict", "")).startswith("given")
           else None,
           "warned": any(line.startswith(("The start looks unequilibrated", "The starts look unequilibrated"))
                         for line in done.stdout.splitlines())}
    if len(files) > 1:
        re_ = d["replica_error"]
        out["interval"] = (re_["interval_low_kcal_per_mol"], re_["interval_high_kcal_per_mol"]) if re_["defined"] else None
        rt = d["replica_test"]
        out["p"] = rt["p_value"] if rt["defined"] else None
    return out


def knows_from_auto(ionlock, directory):
    """A program without -from auto refuses the word, or takes it as a frame number."""
    rng = np.random.default_rng(1)
    cc, no = write(directory, 0, markov(rng, 400, 10, 10))
    report = subprocess.run([ionlock, "-cc", cc, "-no", no, "-from", "auto", "-e", "-s", "1", "-p", "1"],
                            capture_output=True, text=True).stdout.splitlines()
    refused = "Value for option '-from' is not a frame number: 'auto'" in report
    numbered = any(l.startswith("  First frame") and l.split("=")[-1].strip().isdigit() for l in report)
    return any(l.startswith("Start detected") for l in report) or not (refused or numbered)


def replica_interval(table):
    """The pooled energy and the 95 % interval of the replicas' spread, kcal/mol, as -rep gives it."""
    n_all = sum(n for n, _, _ in table)
    l_all = sum(l for _, l, _ in table)
    if l_all in (0, n_all):
        return None
    r = len(table)
    p = l_all / n_all
    s2 = r / (r - 1) * sum((l - p * n) ** 2 for n, l, _ in table) / n_all ** 2
    sigma = abs(factor) * math.sqrt(s2) / (p * (1 - p)) / 1000
    t = stats.t.ppf(0.975, r - 1)
    pooled = energy(l_all, n_all) / 1000
    return pooled - t * sigma, pooled + t * sigma


def own_g_test(table):
    """The chi-square of the fractions with each replica's own g, as the program makes it today."""
    n_all = sum(n for n, _, _ in table)
    l_all = sum(l for _, l, _ in table)
    p = l_all / n_all
    terms = [(l / n - p) ** 2 / (g * p * (1 - p) / n) for n, l, g in table if g is not None]
    if len(terms) < 2 or l_all in (0, n_all):
        return None
    return stats.chi2.sf(sum(terms), len(terms) - 1)


def direct(series):
    """The rules worked in numpy on the series: the warning, -from auto's energy and errors, the
    chi-square tests."""
    g_of = eq.fast_inefficiency
    starts = [eq.detect_start(x, g_of) for x in series]
    out = {}
    if len(series) == 1:
        x = series[0]
        out["warned"] = eq.unequilibrated_line(x, starts[0], g_of) is not None
        tail = x[starts[0].frame:]
        out["auto_energy"] = energy(int(tail.sum()), len(tail)) / 1000
        e = eq.error_of(len(tail), int(tail.sum()), g_of(tail))
        out["auto_error"] = e / 1000 if e is not None else None
        return out
    out["warned"] = eq.unequilibrated_replicas_line(series, starts, g_of) is not None
    cut = [x[s.frame:] for x, s in zip(series, starts)]
    table, cut_table = eq.counts(series, g_of), eq.counts(cut, g_of)
    out["auto_interval"] = replica_interval(cut_table)
    out["p_own"] = own_g_test(table)
    for form in ("energy", "fraction"):
        test = eq.chi_square_one_g(table, form)
        out["p_one_" + form] = test[2] if test else None
    return out


def one_task(job):
    ionlock, cell, rep, seed, auto = job
    rng = np.random.default_rng([seed, cells.index(cell), rep])
    series = series_of(cell, rng)
    with tempfile.TemporaryDirectory() as directory:
        files = [write(directory, k, x) for k, x in enumerate(series)]
        result = {"plain": run_program(ionlock, files, [], directory)}
        if auto:
            result["auto"] = run_program(ionlock, files, ["-from", "auto"], directory)
    result["direct"] = direct(series)
    return cell, result


def rate(flags):
    flags = [f for f in flags if f is not None]
    return (100.0 * sum(flags) / len(flags), len(flags)) if flags else None


def covered_by_error(energy_, error, truth):
    if error is None or not math.isfinite(energy_):
        return None
    return abs(energy_ - truth) <= error


def covered_by_interval(interval, truth):
    return None if interval is None else interval[0] <= truth <= interval[1]


def measure(results, truth):
    """Every rate of one cell: (percent, runs it counts) or None."""
    plain = [r["plain"] for r in results]
    auto = [r["auto"] for r in results if "auto" in r]
    dr = [r["direct"] for r in results]
    finite = [p["energy"] - truth for p in plain if math.isfinite(p["energy"])]
    m = {"bias": sum(finite) / len(finite) if finite else math.nan,
         "warning": rate([p["warned"] for p in plain]) if auto else None,
         "warning direct": rate([d["warned"] for d in dr])}
    if "interval" not in plain[0]:
        m["-e covers"] = rate([covered_by_error(p["energy"], p["error"], truth) for p in plain])
        m["-e covers, auto"] = rate([covered_by_error(a["energy"], a["error"], truth) for a in auto]) if auto else None
        m["-e covers, auto direct"] = rate([covered_by_error(d["auto_energy"], d["auto_error"], truth) for d in dr])
        return m
    m["interval covers"] = rate([covered_by_interval(p["interval"], truth) for p in plain])
    m["interval covers, auto"] = rate([covered_by_interval(a["interval"], truth) for a in auto]) if auto else None
    m["interval covers, auto direct"] = rate([covered_by_interval(d["auto_interval"], truth) for d in dr])
    m["chi-square fires"] = rate([None if p["p"] is None else p["p"] < 0.05 for p in plain])
    m["chi-square fires, own g direct"] = rate([None if d["p_own"] is None else d["p_own"] < 0.05 for d in dr])
    for form in ("energy", "fraction"):
        m["chi-square fires, one g direct (%s)" % form] = rate(
            [None if d["p_one_" + form] is None else d["p_one_" + form] < 0.05 for d in dr])
    return m


def shown(value):
    return "-" if value is None else "%5.1f %%" % value[0]


# (what, cells, measure, target as text, test of a percentage)
stationary = [n for n in processes if n != "locked start"]
targets = [
    ("warning, locked start", [("locked start", r) for r in (1,) + replica_counts], "warning", ">= 95 %",
     lambda v: v >= 95),
    ("warning, stationary", [(n, r) for n in stationary for r in (1,) + replica_counts], "warning", "<= 7 %",
     lambda v: v <= 7),
    ("-e covers, locked start, -from auto", [("locked start", 1)], "-e covers, auto", "68 +- 5 %",
     lambda v: 63 <= v <= 73),
    ("interval covers, locked start, -from auto", [("locked start", r) for r in replica_counts],
     "interval covers, auto", ">= 92 %", lambda v: v >= 92),
    ("-e covers, stationary, -from auto", [(n, 1) for n in stationary], "-e covers, auto", ">= 55 %",
     lambda v: v >= 55),
    ("interval covers, stationary, -from auto", [(n, r) for n in stationary for r in replica_counts],
     "interval covers, auto", ">= 90 %", lambda v: v >= 90),
    ("chi-square false alarms", [(n, r) for n in ("markov 100/100", "markov 20/380", "markov 20/1980")
                                 for r in replica_counts], "chi-square fires", "<= 8 %", lambda v: v <= 8),
    ("chi-square power, other lock", [("other lock", 5)], "chi-square fires", ">= 90 %", lambda v: v >= 90),
]
direct_of = {"warning": "warning direct", "-e covers, auto": "-e covers, auto direct",
             "interval covers, auto": "interval covers, auto direct",
             "chi-square fires": "chi-square fires, one g direct (energy)"}


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__.strip().splitlines()[-4])
    ionlock = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    jobs = int(sys.argv[3]) if len(sys.argv) > 3 else 4
    with tempfile.TemporaryDirectory() as directory:
        auto = knows_from_auto(ionlock, directory)
    print("%s: -from auto %s; %d runs per cell" % (ionlock, "known" if auto else "not known (its rates show as -)", runs))
    work = [(ionlock, cell, rep, 2027, auto) for cell in cells for rep in range(runs)]
    by_cell = {cell: [] for cell in cells}
    with multiprocessing.Pool(jobs) as pool:
        for cell, result in pool.imap_unordered(one_task, work, chunksize=4):
            by_cell[cell].append(result)
    truths = {name: processes[name][1] for name in processes}
    truths["other lock"] = 0.0
    measured = {cell: measure(by_cell[cell], truths[cell[0]]) for cell in cells}

    print("\nEach cell (the mean of energy - truth, kcal/mol, without -from; rates in %, "
          "the program | a direct implementation of the rules):")
    for cell in cells:
        m = measured[cell]
        where = "%-16s %s" % (cell[0], "one run of 50000" if cell[1] == 1 else "R = %d" % cell[1])
        if cell[1] == 1:
            print("  %-30s bias %+.3f   warning %s | %s   -e covers %s   with -from auto %s | %s" % (
                where, m["bias"], shown(m["warning"]), shown(m["warning direct"]), shown(m["-e covers"]),
                shown(m["-e covers, auto"]), shown(m["-e covers, auto direct"])))
        else:
            print("  %-30s bias %+.3f   warning %s | %s   interval covers %s   with -from auto %s | %s   "
                  "chi-square fires %s | own g %s, one g %s (fractions %s)" % (
                      where, m["bias"], shown(m["warning"]), shown(m["warning direct"]), shown(m["interval covers"]),
                      shown(m["interval covers, auto"]), shown(m["interval covers, auto direct"]),
                      shown(m["chi-square fires"]), shown(m["chi-square fires, own g direct"]),
                      shown(m["chi-square fires, one g direct (energy)"]),
                      shown(m["chi-square fires, one g direct (fraction)"])))

    print("\nTargets (the range over their cells: the program, and the direct implementation):")
    print("  %-44s %-10s %-24s %-24s %s" % ("target", "goal", "program", "direct", "met"))
    for what, where, key, goal, ok in targets:
        def worst(k):
            values = [measured[c][k][0] for c in where if measured[c].get(k)]
            if not values:
                return None, "-"
            text = "%.1f to %.1f %%" % (min(values), max(values)) if len(values) > 1 else "%.1f %%" % values[0]
            return all(ok(v) for v in values), text
        met, text = worst(key)
        _, direct_text = worst(direct_of[key])
        print("  %-44s %-10s %-24s %-24s %s" % (what, goal, text, direct_text,
                                                 "-" if met is None else ("yes" if met else "NO")))


if __name__ == "__main__":
    main()
