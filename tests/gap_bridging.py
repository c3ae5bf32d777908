"""`ionlock -k -gap FRAMES`: unlocked stretches of at most FRAMES frames between two locked frames
of the same series count as locked for the kinetics block, and only there.

- The hand-worked series of tests/correlation/hand_cases.md: the block's first line as worked
  out there, for gaps of 0 to 3 frames and across two replicas.
- Each series, hand-worked or generated: the -k block with -gap is the block of the series with
  its short gaps filled in (run as a file of its own), its first line naming the bridged gaps;
  every other stage-3 line (counts, energies, -e, the replica table) is that of the series as
  it is; -gap 0 prints as a run without -gap.
- A FRAMES that is not digits only: the message, the usage lines, status 1.

Run with /usr/bin/python3.

usage: gap_bridging.py IONLOCK
"""
import os
import random
import subprocess
import sys
import tempfile

ionlock = sys.argv[1]
failures = []
kinetic = ("Lock formations:", "Locked stretches:", "Unlocked stretches:", "Rates per frame:", "Two-state inefficiency:")


def write(directory, name, x):
    cc, no = os.path.join(directory, name + ".cc"), os.path.join(directory, name + ".no")
    with open(cc, "w") as out:
        out.write("5.000\n" * len(x))
    with open(no, "w") as out:
        out.writelines("2.500\n" if v else "4.500\n" for v in x)
    return cc, no


def bridged(x, gap):
    """The flags with every unlocked stretch of at most `gap` frames between two locked frames
    set locked."""
    y = list(x)
    i = 0
    while i < len(y):
        if y[i] == 0:
            j = i
            while j < len(y) and y[j] == 0:
                j += 1
            if i > 0 and j < len(y) and j - i <= gap:
                y[i:j] = [1] * (j - i)
            i = j
        else:
            i += 1
    return y


def stage_3(args):
    done = subprocess.run([ionlock, *args, "-s", "1", "-p", "1"], capture_output=True, text=True)
    report = done.stdout.splitlines()
    if "3) Calculating" not in report:
        return done.returncode, report, []
    start = report.index("3) Calculating") + 1
    return done.returncode, report, report[start:report.index(" " * 46 + "done", start)]


def series_args(directory, replicas, name):
    if len(replicas) == 1:
        cc, no = write(directory, name, replicas[0])
        return ["-cc", cc, "-no", no]
    args = []
    for k, x in enumerate(replicas):
        args += ["-rep", *write(directory, "%s%d" % (name, k), x)]
    return args


def check(case, replicas, gap, directory, first_line=None):
    plain_args = series_args(directory, replicas, "plain")
    fill_args = series_args(directory, [bridged(x, gap) for x in replicas], "filled")
    status, _, got = stage_3([*plain_args, "-e", "-k", "-gap", str(gap)])
    _, _, plain = stage_3([*plain_args, "-e", "-k"])
    _, _, filled = stage_3([*fill_args, "-k"])
    if status != 0:
        failures.append("%s, -gap %i: status %i" % (case, gap, status))
        return
    block = [line for line in got if line.startswith(kinetic)]
    want = [line for line in filled if line.startswith(kinetic)]
    if gap > 0 and want:
        want[0] += " (gaps of up to %i frames bridged)" % gap
    if block != want:
        failures.append("%s, -gap %i: the block is\n    %s\n  the series with its gaps filled gives\n    %s"
                        % (case, gap, "\n    ".join(block), "\n    ".join(want)))
    if first_line is not None and (not block or block[0] != first_line):
        failures.append("%s, -gap %i: '%s', by hand '%s'" % (case, gap, block[0] if block else None, first_line))
    rest = [line for line in got if not line.startswith(kinetic)]
    as_is = [line for line in plain if not line.startswith(kinetic)]
    if rest != as_is:
        failures.append("%s, -gap %i: outside the block\n    %s\n  the series as it is gives\n    %s"
                        % (case, gap, "\n    ".join(rest), "\n    ".join(as_is)))


hand = [1, 1, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 0]
# (case, replicas, gap, the block's first line as worked by hand)
hand_cases = [
    ("16 frames by hand", [hand], 0, "Lock formations: 4; breaks: 5"),
    ("16 frames by hand", [hand], 1, "Lock formations: 2; breaks: 3 (gaps of up to 1 frames bridged)"),
    ("16 frames by hand", [hand], 2, "Lock formations: 1; breaks: 2 (gaps of up to 2 frames bridged)"),
    ("16 frames by hand", [hand], 3, "Lock formations: 0; breaks: 1 (gaps of up to 3 frames bridged)"),
    ("two replicas by hand", [[1, 1, 0], [0, 1, 1]], 5, "Lock formations: 1; breaks: 1 (gaps of up to 5 frames bridged)"),
]

with tempfile.TemporaryDirectory() as scratch:
    for case, replicas, gap, first_line in hand_cases:
        check(case, replicas, gap, scratch, first_line)
    rng = random.Random(27)
    for frames, flicker in ((2000, 0.3), (5000, 0.05)):
        # A lock whose stays are broken by flicker of a frame or two now and then.
        x, state = [], 1
        while len(x) < frames:
            stay = rng.randint(1, 60)
            x += [state] * stay
            if state and rng.random() < flicker:
                x += [0] * rng.randint(1, 3)
            state = 1 - state
        x = x[:frames]
        for gap in (0, 1, 2, 5):
            check("%d frames of flicker" % frames, [x], gap, scratch)
        check("%d frames of flicker, as three replicas" % frames,
              [x[:frames // 3], x[frames // 3:2 * frames // 3], x[2 * frames // 3:]], 2, scratch)

    # A value that is not a frame number.
    args = series_args(scratch, [hand], "refused")
    for value in ("x", "-1", "1.5", "2x", ""):
        status, report, _ = stage_3([*args, "-k", "-gap", value])
        message = "Value for option '-gap' is not a frame number: '%s'" % value
        if status != 1 or message not in report or report[-2:] != ["Type 'ionlock -h' for help message", "Exiting"]:
            failures.append("-gap '%s': status %i, the report ends %s" % (value, status, report[-3:]))

for failure in failures:
    print("FAIL: " + failure)
if not failures:
    print("-gap: the block as the series with its short gaps filled, the rest as the series is, the refusals")
sys.exit(1 if failures else 0)
