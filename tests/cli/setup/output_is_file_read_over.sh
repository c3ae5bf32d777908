cp four.cc old.cc
