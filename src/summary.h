// The summary of -o: every number of the report, in JSON, for scripts.
#pragma once

#include "command_line.h"

// Writes the summary of a completed run to driver.summary_path, whole or not at all; a file
// that can't be written ends the process with a message and status 1.
void write_summary(const driver_state& driver);
