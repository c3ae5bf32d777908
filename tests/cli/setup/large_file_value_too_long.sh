# 300000 values of %.3f, about 1.8 MB, large enough to be read on threads; line 200001 a value
# of 70002 characters (strtod reads it as 1.0), longer than the reader takes.
awk 'BEGIN { long = "1."; for (i = 0; i < 70000; ++i) long = long "0"
             for (i = 1; i <= 300000; ++i) print (i == 200001 ? long : sprintf("%.3f", i % 1000 / 100)) }' > large.no
