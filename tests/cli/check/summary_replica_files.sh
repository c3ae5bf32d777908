# Each replica names its files, in the order given; without -k none holds kinetics.
/usr/bin/python3 - <<'PY'
import json, sys
s = json.load(open("out.json"))
names = [(r["cc_file"], r["no_file"]) for r in s["replicas"]]
failures = []
if names != [("four.cc", "half.no"), ("six.cc", "six.no")]:
    failures.append("replicas name %r" % names)
if any("kinetics" in r for r in s["replicas"]) or "kinetics" in s:
    failures.append("kinetics without -k")
for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
PY
