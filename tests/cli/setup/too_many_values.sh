# One value more than a series file may hold.
seq 1000001 | sed 's/$/.5/' > many.no
