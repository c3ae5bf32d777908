# The file against expected/conv_times.xvg, worked by hand. cc.xvg and no.xvg are locked at
# 110000, 0.2 ps apart: line k is the part of floor(6k/20) frames (0 for k = 1-3, 1 for 4-6, 2
# for 7-9, 3 for 10-13, 4 for 14-16, 5 for 17-19, 6 for 20) and its time that many frames times
# 0.2 ps, under the label "Time (ps)" (3 * 0.2 = 0.6000000000000001 is written 0.6).
# Forward: 1, 11 (-inf); 110 (ln 2: -0.431741; g = 1, 1 open frame: no error); 1100 (-0, error
# 0.622870 as in conv_defined_error); 11000 (ln 2/3: 0.252552; deviations .6 .6 -.4 -.4 -.4,
# variance .24: C_1 = .44/.96, C_2 = -.32/.72, C_3 = -.48/.48, g = 1 + 2 (.45833 * .8 - .44444 *
# .6 - 1 * .4) = 0.4, so 1; 2 and 3 independent frames, a caution: 622.87 sqrt(5/6) = 0.568600);
# 110000 (ln 1/2: 0.431741; variance 2/9: C_1 = 1/2, C_2 = -1/4, C_3 = -1/2, C_4 = -1 stops the
# sum, g = 1 + 2 (1/2 * 5/6 - 1/4 * 4/6 - 1/2 * 3/6) = 1; 2 and 4 independent frames:
# 622.87 sqrt(6/8) = 0.539421). Reverse: 0 to 0000 (inf); 10000 (ln 1/4: 0.863481; 1 locked
# frame: no error); 110000 as forward.
diff -u "$1/expected/conv_times.xvg" out.xvg || { echo "out.xvg differs"; exit 1; }
