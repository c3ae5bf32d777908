# Each replica names its files and holds its own kinetics under the keys of the top-level ones,
# worked by hand from the frames locked at a step of 0.2 ps: 110000 and 101001.
# 110000: no formation, a break at frame 2, no whole stretch; longest 2 locked, 4 unlocked;
#   locked and unlocked frames among 0-4: 2 and 3, so breaking 1/2, forming 0/3, g2 = 1.5/0.5.
# 101001: formations at frames 2 and 5, breaks at 1 and 3; whole stretches: 1 locked of 1 frame,
#   2 unlocked of 1 and 2 frames; among 0-4 2 locked, 3 unlocked: breaking 2/2, forming 2/3,
#   g2 = (2 - 5/3)/(5/3) = 0.2. The top level sums them: breaking 3/4, forming 2/6.
/usr/bin/python3 - <<'PY'
import json, math, sys
s = json.load(open("out.json"))
want = [
    ("cc.xvg", "no.xvg", dict(formations=0, breaks=1, whole_locked_stretches=0, mean_locked_stretch_frames=None,
                              mean_locked_stretch_time=None, longest_locked_stretch_frames=2,
                              longest_locked_stretch_time=0.4, whole_unlocked_stretches=0,
                              mean_unlocked_stretch_frames=None, mean_unlocked_stretch_time=None,
                              longest_unlocked_stretch_frames=4, longest_unlocked_stretch_time=0.8,
                              breaking_rate_per_frame=0.5, forming_rate_per_frame=0.0,
                              breaking_rate_per_time_unit=2.5, forming_rate_per_time_unit=0.0,
                              two_state_inefficiency_frames=3.0, two_state_inefficiency_time=0.6)),
    ("cc.xvg", "no_switching.xvg", dict(formations=2, breaks=2, whole_locked_stretches=1,
                                        mean_locked_stretch_frames=1.0, mean_locked_stretch_time=0.2,
                                        longest_locked_stretch_frames=1, longest_locked_stretch_time=0.2,
                                        whole_unlocked_stretches=2, mean_unlocked_stretch_frames=1.5,
                                        mean_unlocked_stretch_time=0.3, longest_unlocked_stretch_frames=2,
                                        longest_unlocked_stretch_time=0.4, breaking_rate_per_frame=1.0,
                                        forming_rate_per_frame=2 / 3, breaking_rate_per_time_unit=5.0,
                                        forming_rate_per_time_unit=10 / 3, two_state_inefficiency_frames=0.2,
                                        two_state_inefficiency_time=0.04)),
]
failures = []
if len(s["replicas"]) != len(want):
    failures.append("%d replicas" % len(s["replicas"]))
for n, (r, (cc, no, kinetics)) in enumerate(zip(s["replicas"], want), 1):
    if (r["cc_file"], r["no_file"]) != (cc, no):
        failures.append("replica %d names %r and %r" % (n, r["cc_file"], r["no_file"]))
    if list(r["kinetics"]) != list(s["kinetics"]):
        failures.append("replica %d's kinetics have the keys %r" % (n, list(r["kinetics"])))
    for key, value in kinetics.items():
        got = r["kinetics"].get(key)
        ok = got is None if value is None else got is not None and math.isclose(got, value, rel_tol=1e-12)
        if not ok:
            failures.append("replica %d: %s is %r, by hand %r" % (n, key, got, value))
if list(s["replicas"][0])[:2] != ["cc_file", "no_file"]:
    failures.append("a replica's members begin %r" % list(s["replicas"][0])[:2])
for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
PY
