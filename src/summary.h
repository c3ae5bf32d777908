// The summary of -o: the run's record in JSON, for scripts. It writes what the record holds and
// computes nothing of its own, so that each value is the double the report rounded.
#pragma once

#include "run_results.h"

// Writes the summary of a completed run to `path`, whole or not at all; a file that can't be
// written ends the process with a message and status 1.
void write_summary(const run_results& results, const char* path);
