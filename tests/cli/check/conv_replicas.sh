# The file against expected/conv_replicas.xvg, worked by hand: replica 1 (four.no, 1000) as in
# conv_one_trajectory, replica 2 (half.no, 1100) as in conv_defined_error, each after a line that
# names its files, then the two pooled, part k of floor(4k/20) frames of each, after "&" lines.
# Pooled, forward: 1 + 1 (2 of 2, -inf); 10 + 11 (3 of 4, ln 3: -0.684293; only 10 has a g,
# with 1 locked and 1 open independent frame: no error); 100 + 110 (3 of 6, -0; both g = 1, as
# 1 + 2 C_1 (2/3) with C_1 = -1/4 is below 1: 3 and 3 independent frames, a caution; Var p =
# (1 * 2/3 + 2 * 1/3) / 6^2 = 0.037037, 622.87 sqrt(Var p) / (p (1 - p)) = 622.87 * 0.19245 /
# 0.25 = 0.479486); 1000 + 1100 (3 of 8, ln 3/5: 0.318178; g = 1 and 1, 3 and 5 independent
# frames; Var p = (1 * 3/4 + 2 * 2/4) / 8^2 = 0.02734375, 622.87 * 0.165359 / (15/64) =
# 0.439456). Reverse: 0 + 0 and 00 + 00 (0 locked, inf); 000 + 100 (1 of 6, ln 1/5: 1.002471;
# only 100 has a g, with 1 locked independent frame: no error); 1000 + 1100 as forward.
diff -u "$1/expected/conv_replicas.xvg" out.xvg || { echo "out.xvg differs"; exit 1; }
