# The same value as in value_of_65536_characters, one zero longer.
printf '2.0\n4.0\n5.0\n6.' > long.no
head -c 65535 /dev/zero | tr '\0' '0' >> long.no
printf '\n' >> long.no
