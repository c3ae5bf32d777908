# A directory like /tmp, with a file that anybody may write to but only its owner may replace.
mkdir sticky
chmod 1777 sticky
printf 'stale\n' > sticky/other.distr
chmod 666 sticky/other.distr
