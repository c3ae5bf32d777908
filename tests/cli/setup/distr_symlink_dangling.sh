# A relative link, in a directory of its own, to a file that is not there yet.
mkdir sub
ln -s new-counts.distr sub/new.distr
