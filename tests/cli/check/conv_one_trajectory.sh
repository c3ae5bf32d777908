# The file against expected/conv_one_trajectory.xvg, worked by hand. four.no is locked at 1000;
# line k is the part of floor(4k/20) frames: 0 for k = 1-4, 1 for 5-9, 2 for 10-14, 3 for 15-19,
# 4 for 20; the time is that count of frames (plain files carry no time). E = -622.87 ln K
# cal/mol (313 K), in kcal/mol. Forward, the first t frames: none (0/0, nan); 1 (K = 1/0, -inf);
# 10 (K = 1, -0); 100 (ln 1/2: 0.431741); 1000 (ln 1/3: 0.684293). Reverse, the last t: 0, 00,
# 000 (K = 0, inf); 1000. No error anywhere: one locked frame is below the 2 independent ones of
# a state that an error needs (g = 1 for 10, 100 and 1000: C_1 < 0), and a part of one state has
# no g.
diff -u "$1/expected/conv_one_trajectory.xvg" out.xvg || { echo "out.xvg differs"; exit 1; }
