# The file against expected/conv_defined_error.xvg, worked by hand. half.no is locked at 1100;
# parts of floor(4k/20) frames as in conv_one_trajectory. Forward: 1, 11 (-inf), 110 (ln 2:
# -0.431741, one open frame: no error), 1100 (K = 1: -0). Reverse: 0, 00 (inf), 100 (ln 1/2:
# 0.431741, one locked frame: no error), 1100. The error of 1100: g = 1, since
# 1 + 2 (C_1 (3/4) + C_2 (2/4)) = 1 + 2 (1/3 * 3/4 - 1 * 2/4) = 0.5 is below 1, with the
# deviations .5 .5 -.5 -.5 and a variance of .25: C_1 = (.25 - .25 + .25) / (3 * .25) = 1/3,
# C_2 = (-.25 - .25) / (2 * .25) = -1; 2 and 2 independent frames (given with a caution):
# 622.87 sqrt(g N / (L (N - L))) = 622.87 sqrt(4 / 4) = 0.622870.
diff -u "$1/expected/conv_defined_error.xvg" out.xvg || { echo "out.xvg differs"; exit 1; }
