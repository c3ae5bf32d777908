// What the whole command line must hold together, and the echo of the settings.
#pragma once
#include "command_line.h"

// What the whole command line must hold together: the series, their times, -from, -s; a -gap
// without -k is said on standard error. Fills state.series for replicas, and the time steps.
// Returns the exit status, or go_on.
int check_arguments(driver_state& driver);

// The settings that the later stages use, as the report echoes them.
void echo_settings(const driver_state& driver);
