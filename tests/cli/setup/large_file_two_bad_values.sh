# 300000 values of %.3f, about 1.8 MB, large enough to be read on threads: line 250001 and
# line 290001 aren't numbers, the first of them the one to report.
awk 'BEGIN { for (i = 1; i <= 300000; ++i) print (i == 250001 ? "1.5abc" : i == 290001 ? "x" : sprintf("%.3f", i % 1000 / 100)) }' > large.no
