# The counts went to a file named -conv, the convergence to out.xvg.
[ -s ./-conv ] || { echo "no distribution file named -conv"; exit 1; }
[ "$(grep -c -v '^[#@]' out.xvg)" = 20 ] || { echo "out.xvg holds no 20 points"; exit 1; }
