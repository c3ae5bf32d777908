# The old file, writable by its group; run/NAME.sh gives it another owner and a group of its own.
printf 'old\n' > shared.distr
chmod 664 shared.distr
