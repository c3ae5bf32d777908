# A value that strtod reads as 1.0, written in more characters than the reader holds at once.
printf '2.0\n3.0\n1.' > long.no
head -c 70000 /dev/zero | tr '\0' '0' >> long.no
printf '\n' >> long.no
