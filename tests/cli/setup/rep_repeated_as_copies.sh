# Copies of the second replica's files: other files, the same bytes.
cp four.cc copy.cc
cp four.no copy.no
