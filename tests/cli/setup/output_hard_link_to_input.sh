ln four.cc hard.cc
