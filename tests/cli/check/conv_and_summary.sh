# Both files are written: the convergence file with its 20 points, and the summary.
[ "$(grep -c -v '^[#@]' out.xvg)" = 20 ] || { echo "out.xvg holds no 20 points"; exit 1; }
/usr/bin/python3 -c 'import json; json.load(open("out.json"))' || { echo "out.json is no JSON"; exit 1; }
