"""`ionlock -from auto`, the warning of an unequilibrated start and the chi-square with one g,
against the rules worked from pymbar and scipy in equilibration.py.

On generated lock series (one trajectory, and sets of replicas):
- with -from auto, the echo reads auto, stage 3 begins with the "Start detected" line(s) of the
  start that pymbar's g picks, and every stage-3 line after them is the line of a run on the
  same series without their first frames (cut files for replicas, -from for one trajectory);
- with -e and without -from auto, the warning is printed exactly where the rule finds it, after
  the error lines (and the halves line);
- the chi-square line (and its alarm) is the one of one g for all, with scipy's chi2.sf;
- the summary holds each series' detected start.

A program that refuses -from auto as no frame number (or takes it as one) and prints no start
fails at once. Needs Debian's python3-pymbar, python3-numpy and python3-scipy (status 77 where
they are missing): run with /usr/bin/python3.

usage: start_against_pymbar.py IONLOCK
"""
import json
import os
import subprocess
import sys
import tempfile

try:
    import numpy as np
    import equilibration as eq
    from lock_series import markov_lock_series, write_series
except ImportError as missing:
    print("pymbar, numpy or scipy is missing (%s): skipped" % missing)
    sys.exit(77)

ionlock = sys.argv[1]
failures = []
auto_echo = "  First frame                     =  auto"
warnings = ("The start looks unequilibrated", "The starts look unequilibrated")


def run(args, scratch):
    summary = os.path.join(scratch, "summary.json")
    if os.path.exists(summary):
        os.remove(summary)
    done = subprocess.run([ionlock, *args, "-s", "1", "-p", "1", "-o", summary], capture_output=True, text=True)
    report = done.stdout.splitlines()
    try:
        with open(summary) as f:
            document = json.load(f)
    except (OSError, ValueError):
        document = None
    return done.returncode, report, document


def stage_3(report):
    if "3) Calculating" not in report:
        return []
    start = report.index("3) Calculating") + 1
    return report[start:report.index(" " * 46 + "done", start)]


def values_of(document, key):
    """Every value of `key` in the summary, in document order, wherever it stands."""
    found = []
    if isinstance(document, dict):
        for k, v in document.items():
            if k == key:
                found.append(v)
            found.extend(values_of(v, key))
    elif isinstance(document, list):
        for v in document:
            found.extend(values_of(v, key))
    return found


def knows_from_auto(scratch):
    """Whether the program has -from auto: a program without it refuses the word, or takes it as
    a frame number."""
    cc, no = write_series(scratch, markov_lock_series(400, 0.1, 0.1, 1), "probe")
    _, report, _ = run(["-cc", cc, "-no", no, "-from", "auto", "-e"], scratch)
    refused = "Value for option '-from' is not a frame number: 'auto'" in report
    numbered = any(line.startswith("  First frame") and line.split("=")[-1].strip().isdigit() for line in report)
    started = any(line.startswith("Start detected") for line in report)
    return started or not (refused or numbered)


def start_matches(line, start, replica=None):
    """The start line, where the frame may be any candidate tied with the best to rounding."""
    if not start.candidates:
        # No candidate has a g: frame 0, and what the parentheses then hold is not laid down.
        return line.startswith(eq.start_line(start, replica).split(" (")[0] + " (")
    effective = dict(start.candidates)
    return any(line == eq.start_line(start._replace(frame=t0, effective_from_start=effective[t0]), replica)
               for t0 in eq.close_starts(start))


def picked(line):
    """The frame a start line names."""
    return int(line.split(": frame ")[1].split(" ")[0])


def check_order(name, lines, warning):
    """The warning comes after the error lines and the halves line, if any."""
    if warning not in lines:
        return
    at = lines.index(warning)
    before = ("Trajectory energy error", "Caution:", "Halves:", "The halves differ", "Replicas against",
              "The replicas differ")
    late = [line for line in lines[at + 1:] if line.startswith(before)]
    if late:
        failures.append("%s: the warning comes before %s" % (name, late))


def by_hand(name, what, got, want):
    if want is not None and got != want:
        failures.append("%s: %s %s, by hand %s" % (name, what, got, want))


def check_one(name, x, scratch, hand=None):
    hand = hand or {}
    cc, no = write_series(scratch, x)
    start = eq.detect_start(x)
    status, report, document = run(["-cc", cc, "-no", no, "-from", "auto", "-e", "-k"], scratch)
    lines = stage_3(report)
    if status != 0 or auto_echo not in report or not lines:
        failures.append("%s: -from auto: status %i, echo %s" % (name, status,
                                                              [l for l in report if "First frame" in l]))
        return
    if not start_matches(lines[0], start):
        failures.append("%s: stage 3 begins '%s', pymbar's g gives '%s'" % (name, lines[0], eq.start_line(start)))
        return
    by_hand(name, "-from auto begins", lines[0], hand.get("start"))
    t0 = picked(lines[0])
    if values_of(document, "first_frame_detected") != [t0]:
        failures.append("%s: the summary's first_frame_detected is %s, not [%i]"
                        % (name, values_of(document, "first_frame_detected"), t0))
    _, cut_report, _ = run(["-cc", cc, "-no", no, "-from", str(t0), "-e", "-k"], scratch)
    cut = [line for line in stage_3(cut_report) if not line.startswith(warnings)]
    if lines[1:] != cut:
        failures.append("%s: after the start, -from auto says\n    %s\n  -from %i says\n    %s"
                        % (name, "\n    ".join(lines[1:]), t0, "\n    ".join(cut)))

    # Without -from auto: the same detection, and the warning where the energies part.
    status, report, document = run(["-cc", cc, "-no", no, "-e"], scratch)
    lines = stage_3(report)
    got = [line for line in lines if line.startswith(warnings)]
    want = eq.unequilibrated_line(x, start._replace(frame=t0))
    if got != ([want] if want else []):
        failures.append("%s: -e warns %s, the rule %s" % (name, got, want))
    by_hand(name, "-e warns", got, hand.get("warning"))
    check_order(name, lines, want)
    if values_of(document, "first_frame_detected") != [t0]:
        failures.append("%s: -e: the summary's first_frame_detected is %s, not [%i]"
                        % (name, values_of(document, "first_frame_detected"), t0))
    print("%-46s %s | %s" % (name, eq.start_line(start._replace(frame=t0)), want or "no warning"))


def check_replicas(name, replicas, scratch, hand=None):
    hand = hand or {}
    files = [write_series(scratch, x, "r%i" % i) for i, x in enumerate(replicas)]
    args = [word for pair in files for word in ("-rep", *pair)]
    starts = [eq.detect_start(x) for x in replicas]
    status, report, document = run([*args, "-from", "auto", "-e"], scratch)
    lines = stage_3(report)
    if status != 0 or auto_echo not in report or len(lines) < len(replicas):
        failures.append("%s: -from auto: status %i, stage 3 %s" % (name, status, lines))
        return
    t0s = []
    for i, (line, start) in enumerate(zip(lines, starts), 1):
        if not start_matches(line, start, i):
            failures.append("%s: replica %i: '%s', pymbar's g gives '%s'" % (name, i, line, eq.start_line(start, i)))
            return
        t0s.append(picked(line))
    by_hand(name, "-from auto begins", lines[:len(replicas)], hand.get("starts"))
    if values_of(document, "first_frame_detected") != t0s:
        failures.append("%s: the summary's first_frame_detected is %s, not %s"
                        % (name, values_of(document, "first_frame_detected"), t0s))
    cut = [x[t0:] for x, t0 in zip(replicas, t0s)]
    cut_files = [write_series(scratch, x, "c%i" % i) for i, x in enumerate(cut)]
    _, cut_report, _ = run([word for pair in cut_files for word in ("-rep", *pair)] + ["-e"], scratch)
    from_cut = [line for line in stage_3(cut_report) if not line.startswith(warnings)]
    if lines[len(replicas):] != from_cut:
        failures.append("%s: after the starts, -from auto says\n    %s\n  the cut replicas say\n    %s"
                        % (name, "\n    ".join(lines[len(replicas):]), "\n    ".join(from_cut)))
    chi = [line for line in lines if line.startswith(("Replicas against", "The replicas differ"))]
    want_chi = eq.chi_square_lines(eq.chi_square_one_g(eq.counts(cut)))
    if chi != want_chi:
        failures.append("%s: -from auto: %s, one g gives %s" % (name, chi, want_chi))
    by_hand(name, "-from auto:", chi, hand.get("chi_auto"))

    # Without -from auto: the warning of the pooled energy, and the test with one g.
    status, report, document = run([*args, "-e"], scratch)
    lines = stage_3(report)
    got = [line for line in lines if line.startswith(warnings)]
    detected = [s._replace(frame=t0) for s, t0 in zip(starts, t0s)]
    want = eq.unequilibrated_replicas_line(replicas, detected)
    if got != ([want] if want else []):
        failures.append("%s: -e warns %s, the rule %s" % (name, got, want))
    by_hand(name, "-e warns", got, hand.get("warning"))
    check_order(name, lines, want)
    chi = [line for line in lines if line.startswith(("Replicas against", "The replicas differ"))]
    want_chi = eq.chi_square_lines(eq.chi_square_one_g(eq.counts(replicas)))
    if chi != want_chi:
        failures.append("%s: %s, one g gives %s" % (name, chi, want_chi))
    by_hand(name, "", chi, hand.get("chi"))
    if values_of(document, "first_frame_detected") != t0s:
        failures.append("%s: -e: the summary's first_frame_detected is %s, not %s"
                        % (name, values_of(document, "first_frame_detected"), t0s))
    print("%-46s starts %s | %s | %s" % (name, t0s, want or "no warning", want_chi[0]))


def locked_for(frames, then):
    return np.concatenate([np.ones(frames, dtype=int), then])


one_runs = [
    ("locked for 3000 frames, then 50-frame stays", locked_for(3000, markov_lock_series(17000, 0.02, 0.02, 1))),
    ("stationary, 10-frame stays", markov_lock_series(10000, 0.1, 0.1, 2)),
    ("stationary, 100-frame locks, rare", markov_lock_series(20000, 0.01, 0.09, 3)),
    # The candidates from 40 % on hold one state only: passed over.
    ("never locked after 40 %", np.concatenate([markov_lock_series(4000, 0.05, 0.05, 4), np.zeros(6000, dtype=int)])),
    ("open for 2500 frames, then 100-frame locks",
     np.concatenate([np.zeros(2500, dtype=int), markov_lock_series(7500, 0.01, 0.03, 5)])),
    # 37 frames: several k give the same candidate.
    ("37 frames", markov_lock_series(37, 0.3, 0.3, 6)),
    # No candidate has a g: the start is frame 0.
    ("every frame locked", np.ones(500, dtype=int)),
]

replica_sets = [
    ("three replicas, two with a locked start",
     [locked_for(1000, markov_lock_series(7000, 0.02, 0.02, 10)),
      locked_for(2500, markov_lock_series(5500, 0.02, 0.02, 11)), markov_lock_series(8000, 0.02, 0.02, 12)]),
    ("five stationary replicas", [markov_lock_series(4000, 0.01, 0.03, s) for s in range(20, 25)]),
    ("replicas of two locks", [markov_lock_series(6000, a, 0.05, s) for a, s in ((0.02, 30), (0.1, 31), (0.02, 32))]),
    ("a replica every frame locked",
     [np.ones(700, dtype=int)] + [markov_lock_series(3000, 0.05, 0.05, s) for s in (40, 41, 42)]),
]

# The series worked by hand in hand_cases.md, with the lines worked there.
hand_a = np.array([int(c) for c in "1111111111111110110001000100100011101100"])
hand_b = np.array([int(c) for c in "111001001100011000000001110011"])
hand_c = np.array([int(c) for c in "010000010000010001000001000011"])
hand_runs = [
    ("by hand: 40 frames, a locked start", hand_a, {
        "start": "Start detected: frame 14 of 40 (26 effective frames from there, 11 from frame 0)",
        "warning": ["The start looks unequilibrated: from frame 14 on, 0.19 +- 0.25 ccal/mol; try -from auto"]}),
    ("by hand: 30 frames, a start that changes little", hand_b, {
        "start": "Start detected: frame 1 of 30 (29 effective frames from there, 26 from frame 0)",
        "warning": []}),
]
hand_replicas = [
    ("by hand: the 40 frames and 30 more", [hand_a, hand_c], {
        "starts": ["Start detected in replica 1: frame 14 of 40 (26 effective frames from there, 11 from frame 0)",
                   "Start detected in replica 2: frame 0 of 30 (30 effective frames from there, 30 from frame 0)"],
        "warning": ["The starts look unequilibrated: with each replica from its detected start, "
                    "0.47 +- 0.17 ccal/mol; try -from auto"],
        "chi": ["Replicas against their errors: chi-square 4.3 on 1 degrees of freedom, p = 0.037",
                "The replicas differ more than their errors allow: quote the replica error"],
        "chi_auto": ["Replicas against their errors: chi-square 2.4 on 1 degrees of freedom, p = 0.125"]}),
]

with tempfile.TemporaryDirectory() as scratch:
    if not knows_from_auto(scratch):
        print("FAIL: this ionlock refuses -from auto or takes it as a frame number")
        sys.exit(1)
    for name, x, hand in hand_runs:
        check_one(name, x, scratch, hand)
    for name, replicas, hand in hand_replicas:
        check_replicas(name, replicas, scratch, hand)
    for name, x in one_runs:
        check_one(name, x, scratch)
    for name, replicas in replica_sets:
        check_replicas(name, replicas, scratch)

for failure in failures:
    print("FAIL: " + failure)
sys.exit(1 if failures else 0)
