# One value more than the frame table holds.
seq 50001 | sed 's/$/.5/' > many.no
