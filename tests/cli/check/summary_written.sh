# The summary as the report gives it: 1 of 4 frames locked, E = 684.29 cal/mol, g = 1 (C_1 < 0),
# 1 and 3 independent frames (refused); the two resamples of 4 draws as in the report.
diff -u "$1/expected/summary_written.json" out.json || { echo "out.json differs"; exit 1; }
