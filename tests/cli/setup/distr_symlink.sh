# A relative symbolic link to a file in another directory.
mkdir real sub
printf 'old\n' > real/counts.distr
ln -s ../real/counts.distr sub/link.distr
