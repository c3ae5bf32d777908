# A file anybody may write to, in a directory where nobody but root may make a file.
mkdir locked
printf 'a longer old content\n' > locked/open.distr
chmod 666 locked/open.distr
chmod 555 locked
stat -c %i locked/open.distr >inode.before
