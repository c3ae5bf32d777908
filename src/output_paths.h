// The output files, checked before the analysis starts: a run that can't keep its results, or
// that would replace its own input, is refused before it spends its time.
#pragma once

#include "command_line.h"

// Refuses, with its message on standard output, a file of -d, -o or -conv that is also one of
// the series read (by device and inode, so through any link), two of them naming one file, and
// a file of any that can't be written: its directory missing or refusing a new file, or the
// file a directory or one that may not be written to. Returns the exit status, or go_on.
int check_output_paths(const driver_state& driver);
