"""The JSON summary of -o against the report it sums up.

For command lines that reach every part of the report (one trajectory and replicas, -e with an
error, a caution and a refusal, -k with and without -gap, -from and -from auto, the warning of an
unequilibrated start, infinite energies), the summary must be one JSON object that Python's json
module and jq both take, ending in a newline, and every value in it must print, in the report's
own format, as the report printed it: null where the report says inf, -inf, nan, -nan or -. Each
replica must name its files as they were read and, with -k, hold the kinetics of its own files
run alone, under the keys of the top-level kinetics, which sum them up.

Needs jq: status 77 when it is missing.

usage: against_report.py IONLOCK FIXTURES_DIR EXAMPLES_DIR
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

ionlock, fixtures, examples = (os.path.abspath(a) for a in sys.argv[1:4])
if shutil.which("jq") is None:
    print("jq is missing: skipped")
    sys.exit(77)
failures = []


def printed(fmt, value):
    """A JSON value as the report prints it: null where the report prints no finite number."""
    return "null" if value is None else fmt % value


def same(name, text, fmt, value):
    if text in ("inf", "-inf", "nan", "-nan", "-"):
        ok = value is None
    else:
        ok = value is not None and fmt % value == text
    if not ok:
        failures.append("%s: the report prints %r, the summary holds %r" % (name, text, value))


def alone(args, replica):
    """The command line of one replica of `args` given alone, as -cc and -no, all else as it is."""
    out, n, i = [], 0, 0
    while i < len(args):
        if args[i] == "-rep":
            if n == replica:
                out += ["-cc", args[i + 1], "-no", args[i + 2]]
            n, i = n + 1, i + 3
        else:
            out.append(args[i])
            i += 1
    return out


def replica_entries(name, args, s, summary, inputs, scratch):
    """Each replica names its files, and with -k holds the kinetics of its files run alone."""
    reps = s["replicas"]
    names = [(r.get("cc_file"), r.get("no_file")) for r in reps]
    if [n for pair in names for n in pair] != inputs[-2 * len(reps):]:
        failures.append("%s: replicas name %r, read %r" % (name, names, inputs))
    jq = subprocess.run(["jq", "-r", ".replicas[] | .cc_file, .no_file", summary], capture_output=True, text=True)
    if jq.returncode != 0 or jq.stdout.split("\n")[:-1] != [n for pair in names for n in pair]:
        failures.append("%s: jq reads the replicas' files as %r" % (name, jq.stdout))
    if "-k" not in args:
        if any("kinetics" in r for r in reps):
            failures.append("%s: a replica holds kinetics without -k" % name)
        return
    if not all("kinetics" in r for r in reps):
        failures.append("%s: a replica holds no kinetics with -k" % name)
        return
    jq = subprocess.run(["jq", "-e", "(.kinetics | keys_unsorted) as $k | all(.replicas[]; (.kinetics | keys_unsorted) == $k)",
                         summary], capture_output=True, text=True)
    if jq.returncode != 0:
        failures.append("%s: jq finds a replica whose kinetics have other keys than the top level's" % name)
    total = s["kinetics"]
    for key in ("formations", "breaks", "whole_locked_stretches", "whole_unlocked_stretches"):
        if sum(r["kinetics"][key] for r in reps) != total[key]:
            failures.append("%s: the replicas' %s don't sum to the top level's" % (name, key))
    for key in ("longest_locked_stretch_frames", "longest_unlocked_stretch_frames"):
        if max(r["kinetics"][key] for r in reps) != total[key]:
            failures.append("%s: the replicas' %s don't reach the top level's" % (name, key))
    own = os.path.join(scratch, "alone.json")
    for n, r in enumerate(reps):
        run = subprocess.run([ionlock, *alone(args, n), "-o", own], capture_output=True, cwd=scratch)
        if run.returncode != 0:
            failures.append("%s: replica %d alone: status %d" % (name, n + 1, run.returncode))
            continue
        single = json.load(open(own))["kinetics"]
        for key, value in r["kinetics"].items():
            # Times are in the step that all replicas share, null where they share none.
            want = single[key] if not key.endswith("_time") and not key.endswith("_time_unit") \
                else (single[key] if s["time_step"] is not None else None)
            if value != want:
                failures.append("%s: replica %d's %s is %r, alone %r" % (name, n + 1, key, value, want))


def starts_detected(name, args, s, first, each):
    """With -from auto each series' start as the report prints it; with -e as well, and the
    warning of an unequilibrated start as a boolean beside the energy and error it prints."""
    detected = [i.get("first_frame_detected") for i in s["inputs"]]
    if first != "auto" and "-e" not in args:
        if any(d is not None for d in detected):
            failures.append("%s: detected starts %r without -e or -from auto" % (name, detected))
        return
    if any(d is None for d in detected):
        failures.append("%s: an input without its detected start: %r" % (name, detected))
    lines = each(r"^Start detected(?: in replica \d+)?: frame (\d+) of \d+ \(")
    if first == "auto" and lines != ["%i" % d for d in detected]:
        failures.append("%s: the report detects %r, the summary %r" % (name, lines, detected))
    if "-e" not in args:
        return
    e = s["error"]
    warning = each(r"^The starts? looks? unequilibrated: (?:from frame \d+ on|with each replica from its detected "
                   r"start), (\S+) \+- (\S+) ccal/mol; try -from auto$")
    if first == "auto":
        if warning or "start_unequilibrated" in e:
            failures.append("%s: a warning of the start with -from auto" % name)
        return
    if e.get("start_unequilibrated") != bool(warning):
        failures.append("%s: warned %r, the summary's start_unequilibrated %r" % (name, warning,
                                                                                e.get("start_unequilibrated")))
    if warning:
        same(name + " energy from the detected start", warning[0][0], "%.2f", e["detected_start_energy_kcal_per_mol"])
        same(name + " its error", warning[0][1], "%.2f", e["detected_start_energy_error_kcal_per_mol"])


def check(name, args, scratch):
    summary = os.path.join(scratch, "summary.json")
    if os.path.exists(summary):
        os.remove(summary)
    run = subprocess.run([ionlock, *args, "-o", summary], capture_output=True, text=True, errors="surrogateescape",
                         cwd=scratch)
    if run.returncode != 0:
        failures.append("%s: status %d\n%s" % (name, run.returncode, run.stdout))
        return
    report = run.stdout
    raw = open(summary, encoding="utf-8").read()
    if not raw.endswith("}\n") or raw.count("\n") != 1:
        failures.append("%s: the summary is not one line ending in a newline" % name)
    jq = subprocess.run(["jq", "-e", ".trajectory.frames", summary], capture_output=True, text=True)
    try:
        s = json.loads(raw)
    except ValueError as e:
        failures.append("%s: Python's json refuses the summary: %s" % (name, e))
        return
    if jq.returncode != 0 or int(jq.stdout) != s["trajectory"]["frames"]:
        failures.append("%s: jq reads %r (status %d)" % (name, jq.stdout, jq.returncode))

    def each(pattern):
        return re.findall(pattern, report, re.M)

    def one(pattern):
        found = each(pattern)
        return found[0] if found else None

    m = one(r"^  C-C reference, A += +(\S+)$")
    same(name + " cc reference", m, "%.2f", s["cc_reference_angstrom"])
    same(name + " no reference", one(r"^  N-O reference, A += +(\S+)$"), "%.2f", s["no_reference_angstrom"])
    same(name + " temperature", one(r"^  Temperature, K += +(\S+)$"), "%.1f", s["temperature_kelvin"])
    same(name + " resamples", one(r"^  Number of simulation += +(\S+)$"), "%i", s["resamples"])
    same(name + " frames per resample", one(r"^  Number of points in simulation += +(\S+)$"), "%i",
         s["frames_per_resample"])
    first = one(r"^  First frame += +(\S+)$")
    if first == "auto":
        if s["first_frame"] != "auto":
            failures.append("%s: the report's first frame is auto, the summary's %r" % (name, s["first_frame"]))
    else:
        same(name + " first frame", first or "0", "%i", s["first_frame"])
    starts_detected(name, args, s, first, each)
    locked, frames = one(r"^Ionic lock exists: +(\d+) from +(\d+) ns$")
    same(name + " locked frames", locked, "%i", s["trajectory"]["locked_frames"])
    same(name + " frames", frames, "%i", s["trajectory"]["frames"])
    same(name + " energy", one(r"^Initial trajectory energy: +(\S+) ccal/mol$"), "%.2f",
         s["trajectory"]["energy_kcal_per_mol"])
    mean, sd = one(r"^Energy: +(\S+) \+- (\S+) ccal/mol$")
    same(name + " bootstrap mean", mean, "%.2f", s["bootstrap"]["mean_energy_kcal_per_mol"])
    same(name + " bootstrap sd", sd, "%.2f", s["bootstrap"]["sd_energy_kcal_per_mol"])
    # A name that is no UTF-8 is in the summary with U+FFFD for each byte that starts no character.
    inputs = [i.encode("utf-8", "surrogateescape").decode("utf-8", "replace")
              for i in each(r"^Reading file '(.*)'$")]
    pairs = [(i["cc_file"], i["no_file"]) for i in s["inputs"]]
    if [name for pair in pairs for name in pair] != inputs[-2 * len(pairs):]:
        failures.append("%s: inputs %r, read %r" % (name, pairs, inputs))

    if "replicas" in s:
        replica_entries(name, args, s, summary, inputs, scratch)
        rows = each(r"^ +(\d+) +(\d+) +(\d+) +(\S+)(?: +(\S+) +(\S+))?$")
        if len(rows) != len(s["replicas"]):
            failures.append("%s: %d rows, %d replicas" % (name, len(rows), len(s["replicas"])))
        for row, r in zip(rows, s["replicas"]):
            same(name + " replica frames", row[1], "%i", r["frames"])
            same(name + " replica locked", row[2], "%i", r["locked_frames"])
            same(name + " replica energy", row[3], "%.2f", r["energy_kcal_per_mol"])
            if "-e" in args:
                same(name + " replica error", row[4], "%.2f", r["energy_error_kcal_per_mol"])
                same(name + " replica g", row[5], "%.1f", r["statistical_inefficiency_frames"])
        spread = one(r"^Replica error: \+- (\S+) ccal/mol from (\d+) replicas; 95 % interval (\S+) to (\S+)$")
        e = s["replica_error"]
        if spread is None:
            why = one(r"^Replica error: not defined \((.*)\)$")
            if e["defined"] or e["why_not"] != why:
                failures.append("%s: replica error not defined (%s), summary %r" % (name, why, e))
        else:
            same(name + " replica error", spread[0], "%.2f", e["energy_error_kcal_per_mol"])
            same(name + " interval low", spread[2], "%.2f", e["interval_low_kcal_per_mol"])
            same(name + " interval high", spread[3], "%.2f", e["interval_high_kcal_per_mol"])
        if "-e" in args:
            test = one(r"^Replicas against their errors: chi-square (\S+) on (\d+) degrees of freedom, p = (\S+)$")
            t = s["replica_test"]
            if test is None:
                if t["defined"]:
                    failures.append("%s: the report has no chi-square, the summary %r" % (name, t))
            else:
                same(name + " chi-square", test[0], "%.1f", t["chi_square"])
                same(name + " dof", test[1], "%i", t["degrees_of_freedom"])
                same(name + " p", test[2], "%.3f", t["p_value"])
            combined = one(r"^Statistical inefficiency: combined over \d+ replicas; effective frames: (\S+) of")
            if combined is not None:
                same(name + " effective frames", combined, "%.0f", s["error"]["effective_frames"])
    elif "-e" in args:
        e = s["error"]
        g = one(r"^Statistical inefficiency: (\S+) frames; effective frames: (\S+) of \d+$")
        if g is None:
            if e["statistical_inefficiency_frames"] is not None:
                failures.append("%s: g not printed, summary %r" % (name, e))
        else:
            same(name + " g", g[0], "%.1f", e["statistical_inefficiency_frames"])
            same(name + " effective frames", g[1], "%.0f", e["effective_frames"])
        refused = one(r"^Trajectory energy error: not enough independent frames \((\S+) locked, (\S+) unlocked")
        if refused is not None:
            same(name + " independent locked", refused[0], "%.1f", e["independent_locked_frames"])
            same(name + " independent unlocked", refused[1], "%.1f", e["independent_unlocked_frames"])
        same(name + " error", one(r"^Trajectory energy error: \+- (\S+) ccal/mol$") or "-", "%.2f",
             e["energy_error_kcal_per_mol"])
        halves = one(r"^Halves: (\S+) \+- (\S+) and (\S+) \+- (\S+) ccal/mol, (\S+) standard errors apart$")
        if halves is not None:
            for text, value in zip(halves[:4], (e["halves"][0]["energy_kcal_per_mol"],
                                                e["halves"][0]["energy_error_kcal_per_mol"],
                                                e["halves"][1]["energy_kcal_per_mol"],
                                                e["halves"][1]["energy_error_kcal_per_mol"])):
                same(name + " halves", text, "%.2f", value)
            same(name + " halves apart", halves[4], "%.1f", e["halves_standard_errors_apart"])

    if "-k" in args:
        k = s["kinetics"]
        formations, breaks, gap = one(r"^Lock formations: (\d+); breaks: (\d+)(?: \(gaps of up to (\d+) frames bridged\))?$")
        same(name + " gaps bridged", gap or "0", "%i", k["gap_frames"])
        same(name + " formations", formations, "%i", k["formations"])
        same(name + " breaks", breaks, "%i", k["breaks"])
        def same_time(what, text, value):
            """A time in brackets after a count of frames: absent, and null, without a time step."""
            if not text:
                if value is not None:
                    failures.append("%s: the report prints no time, the summary holds %r" % (what, value))
                return
            same(what, text, "%.3g" if value is not None and value < 999.5 else "%.0f", value)

        for state in ("locked", "unlocked"):
            whole, mean, mean_time, longest, longest_time = one(
                r"^%s stretches: (\d+) whole, mean (\S+?)(?: frames)?(?: \((\S+) \S+\))?; longest (\d+) frames"
                r"(?: \((\S+) \S+\))?$" % state.capitalize())
            same(name + " whole " + state, whole, "%i", k["whole_%s_stretches" % state])
            same(name + " mean " + state, mean, "%.1f", k["mean_%s_stretch_frames" % state])
            same(name + " longest " + state, longest, "%i", k["longest_%s_stretch_frames" % state])
            same_time(name + " mean time " + state, mean_time, k["mean_%s_stretch_time" % state])
            same_time(name + " longest time " + state, longest_time, k["longest_%s_stretch_time" % state])
        rates = one(r"^Rates per frame: breaking (\S+), forming ([^;\s]+)")
        same(name + " breaking rate", rates[0], "%.4g", k["breaking_rate_per_frame"])
        same(name + " forming rate", rates[1], "%.4g", k["forming_rate_per_frame"])
        timed_rates = one(r"^Rates per frame: .*; per \S+: breaking (\S+), forming (\S+)$")
        if timed_rates is None:
            if k["breaking_rate_per_time_unit"] is not None or k["forming_rate_per_time_unit"] is not None:
                failures.append("%s: rates per time in the summary, none in the report" % name)
        else:
            same(name + " breaking rate per time", timed_rates[0], "%.4g", k["breaking_rate_per_time_unit"])
            same(name + " forming rate per time", timed_rates[1], "%.4g", k["forming_rate_per_time_unit"])
        g2 = one(r"^Two-state inefficiency: (\S+) frames(?: \((\S+) \S+\))?$")
        same(name + " g2", g2[0] if g2 else "-", "%.1f", k["two_state_inefficiency_frames"])
        same_time(name + " g2 time", g2[1] if g2 else None, k["two_state_inefficiency_time"])
        unit = one(r"^Rates per frame: .*; per (\S+): ")
        if unit != s["time_unit"] or (unit is None) != (s["time_step"] is None):
            failures.append("%s: rates per %r, summary's time step %r %r" % (name, unit, s["time_step"], s["time_unit"]))
    # The line after a table's name gives its step, which the summary holds per file.
    for text, facts in zip(each(r"^  table: .*; time \S+ to \S+ \S+, step (\S+) "),
                           [f for i in s["inputs"] for f in (i["cc_series"], i["no_series"]) if f["table"]]):
        same(name + " a file's time step", text, "%g", facts["time_step"])


cases = [
    ("the example with -e and -k", ["-cc", "examples/cc.dat", "-no", "examples/no.dat", "-e", "-k"]),
    ("both criteria, from frame 10000", ["-cc", "examples/cc_ca.dat", "-no", "examples/no.dat", "-e", "-from",
                                         "10000", "-s", "50", "-ref", "9.5", "3.2", "-t", "300"]),
    ("a refused error", ["-cc", "four.cc", "-no", "four.no", "-e", "-k", "-s", "2", "-p", "4"]),
    ("every frame locked", ["-cc", "four.cc", "-no", "all.no", "-e", "-k", "-s", "3", "-p", "4"]),
    ("no resample", ["-cc", "four.cc", "-no", "four.no", "-s", "0"]),
    ("replicas with -e and -k", ["-rep", "examples/cc.dat", "examples/no.dat", "-rep", "examples/cc_ca.dat",
                                 "examples/no.dat", "-rep", "four.cc", "four.no", "-e", "-k", "-s", "20"]),
    ("replicas without a g", ["-rep", "four.cc", "all.no", "-rep", "four.cc", "none.no", "-e", "-s", "2"]),
    ("one replica", ["-rep", "four.cc", "half.no", "-from", "1", "-e", "-s", "2"]),
    ("the example's gaps of up to 2 frames bridged", ["-cc", "examples/cc.dat", "-no", "examples/no.dat", "-k",
                                                     "-gap", "2", "-s", "2"]),
    ("replicas with gaps bridged", ["-rep", "flicker.cc", "flicker.no", "-rep", "five.cc", "gap_a.no", "-k", "-gap",
                                    "1", "-s", "2"]),
    ("tables with a time step", ["-cc", "cc.xvg", "-no", "no.xvg", "-e", "-k", "-s", "2", "-p", "4"]),
    ("replicas of tables", ["-rep", "cc.xvg", "no.xvg", "-rep", "cc.xvg", "no_ns.xvg", "-k", "-s", "2"]),
    ("replicas of tables with -k, -e and -from", ["-rep", "cc.xvg", "no.xvg", "-rep", "cc.xvg", "no_switching.xvg",
                                                  "-rep", "cc.xvg", "no_six.xvg", "-k", "-e", "-from", "1", "-s", "2"]),
    ("replicas of a table and a plain pair, with -k", ["-rep", "cc.xvg", "no_switching.xvg", "-rep", "four.cc",
                                                      "half.no", "-k", "-s", "2"]),
    # Times so far apart that the step is infinite: no time is known, in the report or the summary.
    ("an infinite time step", ["-cc", "far_cc.xvg", "-no", "far_no.xvg", "-k", "-s", "2", "-p", "4"]),
    ("a name with quotes, a backslash and a byte that is no UTF-8",
     ["-cc", "four.cc", "-no", 'a "quoted" \\ name \xff.no', "-s", "2"]),
    ("-from auto with -e and -k", ["-cc", "start_locked.cc", "-no", "start_locked.no", "-from", "auto", "-e", "-k",
                                   "-s", "2", "-p", "4"]),
    ("-from auto, replicas", ["-rep", "start_locked.cc", "start_locked.no", "-rep", "examples/cc.dat",
                              "examples/no.dat", "-from", "auto", "-s", "2"]),
    ("a start that looks unequilibrated", ["-cc", "start_locked.cc", "-no", "start_locked.no", "-e", "-s", "2"]),
    ("replicas whose starts look unequilibrated", ["-rep", "start_locked.cc", "start_locked.no", "-rep",
                                                   "from_zero_best.cc", "from_zero_best.no", "-e", "-s", "2"]),
    ("replicas whose starts look fine", ["-rep", "start_settled.cc", "start_settled.no", "-rep",
                                         "from_zero_best.cc", "from_zero_best.no", "-e", "-s", "2"]),
    # jq takes a raw control byte in a string, Python's json does not: only \u001f is JSON
    ("a name with control bytes", ["-cc", "four.cc", "-no", "unit\x1fseparated\tname.no", "-s", "2"]),
]

with tempfile.TemporaryDirectory() as scratch:
    shutil.copytree(fixtures, scratch, dirs_exist_ok=True)
    os.symlink(os.path.abspath(examples), os.path.join(scratch, "examples"))
    shutil.copy(os.path.join(fixtures, "four.no"), os.path.join(scratch, 'a "quoted" \\ name \udcff.no'))
    shutil.copy(os.path.join(fixtures, "four.no"), os.path.join(scratch, "unit\x1fseparated\tname.no"))
    for column, distances in (("cc", (8.0, 9.5)), ("no", (2.0, 2.0))):
        with open(os.path.join(scratch, "far_%s.xvg" % column), "w") as f:
            f.write('@ xaxis label "Time (ps)"\n@ yaxis label "Distance (A)"\n-1.7e308 %g\n1.7e308 %g\n' % distances)
    for name, args in cases:
        args = [a.replace("\xff", "\udcff") for a in args]
        check(name, args, scratch)

for failure in failures:
    print("FAIL: " + failure)
print("%d command lines, %d failures" % (len(cases), len(failures)))
sys.exit(1 if failures else 0)
