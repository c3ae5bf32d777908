# four.no with its last value, 6.0, written in exactly 65536 characters: the longest value
# taken, read across the end of the reader's first chunk.
printf '2.0\n4.0\n5.0\n6.' > long.no
head -c 65534 /dev/zero | tr '\0' '0' >> long.no
printf '\n' >> long.no
