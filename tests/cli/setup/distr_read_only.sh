# A file nobody may write to, in a directory the run may write to: a rename would replace it.
printf 'keep\n' > ro.distr
chmod 444 ro.distr
