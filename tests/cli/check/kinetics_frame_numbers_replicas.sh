# Frame numbers give no time: the summary names no time step, and no time of the kinetics.
/usr/bin/python3 - <<'PY' || exit 1
import json
summary = json.load(open("out.json"))
timed = {key: value for key, value in summary["kinetics"].items()
         if key.endswith("_time") or key.endswith("_per_time_unit")}
wrong = {key: value for key, value in timed.items() if value is not None}
if summary["time_step"] is not None or summary["time_unit"] is not None or not timed or wrong:
    print("out.json gives a time: time_step %r, time_unit %r, kinetics %r"
          % (summary["time_step"], summary["time_unit"], wrong or "without times"))
    raise SystemExit(1)
PY
