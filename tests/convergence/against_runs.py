"""The file of -conv against the runs it stands for.

Each line k of a data set is the part of floor(k N / 20) frames of a series of N frames: its
forward energy and error must be those that `-e` gives for the first that many frames written
as files of their own, and its reverse ones those that `-e` gives with `-from` at N minus that
many (for replicas of different lengths, the last frames as files of their own). Compared with
the summary of those runs (-o) to the 6 decimals the file keeps, nan where the summary holds no
error, inf and -inf where the report printed them. With replicas each replica's data set is
that replica's entry, and the pooled one the pooled energy with the combined error. The file is
read back by numpy: a "#" line naming the program, "@" lines, data sets of 20 lines of five
numbers separated by "&" lines; its time is the frames, or the frames times the step of a table
that carries one, under that unit's label.

usage: against_runs.py IONLOCK
"""
import io
import json
import math
import os
import random
import subprocess
import sys
import tempfile

import numpy

ionlock = sys.argv[1]
failures = []
errors_compared = 0  # points whose error is a number on both sides
quiet = ["-s", "1", "-p", "1"]


def markov(frames, stay, seed):
    """Lock flags of a two-state chain that leaves each state with probability 1/stay a frame."""
    rng = random.Random(seed)
    x, state = [], rng.random() < 0.5
    for _ in range(frames):
        x.append(state)
        if rng.random() < 1 / stay:
            state = not state
    return x


def write_pair(directory, name, flags, step=None):
    """A C-C and an N-O file of the flags; with a step, GROMACS tables in nm with times in ps."""
    cc, no = os.path.join(directory, name + ".cc"), os.path.join(directory, name + ".no")
    if step is None:
        with open(cc, "w") as out:
            out.write("5.0\n" * len(flags))
        with open(no, "w") as out:
            out.writelines("2.5\n" if f else "4.5\n" for f in flags)
    else:
        head = '@    xaxis  label "Time (ps)"\n@    yaxis  label "Distance (nm)"\n'
        with open(cc, "w") as out:
            out.write(head + "".join("%.3f 0.500\n" % (i * step) for i in range(len(flags))))
        with open(no, "w") as out:
            out.write(head + "".join("%.3f %s\n" % (i * step, "0.250" if f else "0.450")
                                     for i, f in enumerate(flags)))
    return cc, no


def run(args):
    done = subprocess.run([ionlock, *args, *quiet], capture_output=True, text=True)
    if done.returncode != 0:
        raise SystemExit("ionlock %s: status %i\n%s" % (" ".join(args), done.returncode, done.stdout))
    return done.stdout


def printed_energy(report):
    """The report's energy of all frames, as printed (inf, -inf, nan and -nan included)."""
    for line in report.splitlines():
        if line.startswith("Initial trajectory energy:"):
            return line.split()[3]
    raise SystemExit("no energy line in\n" + report)


def estimate(directory, pairs, frm=None):
    """(energy, error) of each pair and, with several, of them pooled, from a run with -e -o."""
    args = []
    for cc, no in pairs:
        args += ["-rep", cc, no] if len(pairs) > 1 else ["-cc", cc, "-no", no]
    if frm is not None:
        args += ["-from", str(frm)]
    summary = os.path.join(directory, "summary.json")
    report = run([*args, "-e", "-o", summary])
    s = json.load(open(summary))
    as_printed = {"inf": math.inf, "-inf": -math.inf, "nan": math.nan, "-nan": math.nan}

    def number(value, text=None):
        if value is not None:
            return value
        return as_printed[text] if text is not None else math.nan

    pooled = (number(s["trajectory"]["energy_kcal_per_mol"], printed_energy(report)),
              number(s["error"]["energy_error_kcal_per_mol"]))
    if len(pairs) == 1:
        return [pooled]
    # A replica's energy is null only where it is not finite: its count says which.
    per = []
    for r in s["replicas"]:
        e = r["energy_kcal_per_mol"]
        if e is None:
            e = -math.inf if r["locked_frames"] == r["frames"] else math.inf
        per.append((e, number(r["energy_error_kcal_per_mol"])))
    return per + [pooled]


def same(a, b):
    if math.isnan(a) or math.isnan(b):
        return math.isnan(a) and math.isnan(b)
    if math.isinf(a) or math.isinf(b):
        return a == b
    return abs(a - b) <= 5.01e-7


def read_xvg(path):
    """The data sets of an .xvg, as numpy arrays, and its header lines."""
    text = open(path).read()
    lines = text.splitlines()
    header = [line for line in lines if line.startswith(("#", "@"))]
    blocks = text.split("\n&\n")
    return [numpy.loadtxt(io.StringIO(b), comments=("#", "@"), ndmin=2) for b in blocks], header


def cut(directory, name, flags, first, count, step):
    return write_pair(directory, name, flags[first:first + count], step)


def check(case, replicas, step=None):
    global errors_compared
    with tempfile.TemporaryDirectory() as d:
        pairs = [write_pair(d, "r%d" % r, x, step) for r, x in enumerate(replicas)]
        args = []
        for cc, no in pairs:
            args += ["-rep", cc, no] if len(pairs) > 1 else ["-cc", cc, "-no", no]
        conv = os.path.join(d, "conv.xvg")
        report = run([*args, "-conv", conv])
        if "\nPrint convergence to file '%s'\n" % conv not in report:
            failures.append("%s: the report does not name the file" % case)
        sets, header = read_xvg(conv)
        if not header[0].startswith("# ionlock ") or "-conv " + conv not in header[0]:
            failures.append("%s: the first line is %r" % (case, header[0]))
        unit = '@    xaxis  label "%s"' % ("Frames" if step is None else "Time (ps)")
        if unit not in header:
            failures.append("%s: no line %r" % (case, unit))
        want_sets = len(replicas) + (1 if len(replicas) > 1 else 0)
        if len(sets) != want_sets or any(s.shape != (20, 5) for s in sets):
            failures.append("%s: data sets of %r, not %d of 20 lines of 5" % (case, [s.shape for s in sets], want_sets))
            return
        equal = len({len(x) for x in replicas}) == 1
        for k in range(1, 21):
            parts = [k * len(x) // 20 for x in replicas]
            forward = estimate(d, [cut(d, "f%d" % r, x, 0, t, step) for r, (x, t) in enumerate(zip(replicas, parts))])
            if equal:
                reverse = estimate(d, pairs, len(replicas[0]) - parts[0])
            else:
                reverse = estimate(d, [cut(d, "b%d" % r, x, len(x) - t, t, step)
                                       for r, (x, t) in enumerate(zip(replicas, parts))])
            for s, (f, b) in enumerate(zip(forward, reverse)):
                row = sets[s][k - 1]
                frames = parts[s] if s < len(replicas) else sum(parts) / len(parts)
                time = frames if step is None else frames * step
                if abs(row[0] - time) > 1e-9 * max(1.0, time):
                    failures.append("%s, set %d, line %d: time %r, not %r" % (case, s + 1, k, row[0], time))
                for name, got, want in (("forward energy", row[1], f[0]), ("forward error", row[2], f[1]),
                                        ("reverse energy", row[3], b[0]), ("reverse error", row[4], b[1])):
                    errors_compared += "error" in name and math.isfinite(want) and math.isfinite(got)
                    if not same(got, want):
                        failures.append("%s, set %d, line %d (%d frames): %s %r, the run of those frames %r"
                                        % (case, s + 1, k, frames, name, got, want))


check("one trajectory of 4000 frames", [markov(4000, 40, 1)])
# 20 does not divide the frames: parts of floor(k N / 20)
check("one trajectory of 1237 frames", [markov(1237, 25, 2)])
check("a table with times", [markov(900, 20, 3)], step=0.2)
check("three replicas of 3000 frames", [markov(3000, 30, 4 + r) for r in range(3)])
check("replicas of 2000, 2600 and 3100 frames", [markov(n, 30, 7 + n) for n in (2000, 2600, 3100)])

# Most parts hold enough independent frames for an error: a file of nan alone would prove nothing.
if errors_compared < 400:
    failures.append("only %d errors compared as numbers" % errors_compared)
for failure in failures[:40]:
    print("FAIL: " + failure)
if len(failures) > 40:
    print("... %d failures in all" % len(failures))
if not failures:
    print("-conv: every point as the run of its frames gives it")
sys.exit(1 if failures else 0)
