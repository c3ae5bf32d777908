# Bits that neither the umask nor a temporary file would give.
printf 'old\n' > kept.distr
chmod 640 kept.distr
