# A value, then one line of a megabyte of garbage with no white space in it, longer than any
# piece the reader holds at once; a value after it is never reached.
printf '8.5\n' > garbage.no
yes 'q@#!%&*' | tr -d '\n' | head -c 1048576 >> garbage.no
printf '\n2.0\n' >> garbage.no
