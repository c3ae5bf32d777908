# Two values, then every byte value once: NUL to backspace make the first token of line 3.
printf '8.5\n9.5\n' > binary.no
for byte in $(seq 0 255); do
    printf "\\$(printf '%03o' "$byte")"
done >> binary.no
