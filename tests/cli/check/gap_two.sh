# The summary's kinetics say which gaps were bridged, and hold the counts of the bridged flags
# (1111111100011110: 1 formation, 2 breaks), as the report's block does.
/usr/bin/python3 - <<'PY'
import json, sys
k = json.load(open("out.json"))["kinetics"]
want = {"gap_frames": 2, "formations": 1, "breaks": 2, "whole_locked_stretches": 1, "longest_locked_stretch_frames": 8}
wrong = {key: k.get(key) for key in want if k.get(key) != want[key]}
if wrong or list(k)[0] != "gap_frames":
    print("kinetics %r, by hand %r" % (k, want))
    sys.exit(1)
PY
