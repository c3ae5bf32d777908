# The first replica's files again, through a hard link and a symbolic link.
ln four.cc hard.cc
ln -s four.no link.no
