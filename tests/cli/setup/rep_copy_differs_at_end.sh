# 70000 frames, more than one piece of the comparison, and a file of the same size that differs
# from it in its last value alone.
seq 70000 | sed 's/.*/5.0/' > long.cc
{ seq 69999 | sed 's/.*/5.0/'; echo 6.0; } > long_last.cc
seq 70000 | sed 's/.*/2.0/' > long.no
