// The run state and its reset to the defaults.
#include "run_state.h"

run_state state;

// The frame table and the frame count are left alone: only the series reader fills them.
void zeroing()
{
    state.cc_ref = 9.0;
    state.no_ref = 3.0;
    state.temp = 313.0;
    state.points = 300;
    state.points_in_model = 250;
    // Only counts that aren't zero are written: the array starts zero-filled, and a page of it
    // that is only read stays the kernel's one zero page, not 4 KiB more of the run's memory.
    for (int& count : state.distrib_exists)
        if (count != 0)
            count = 0;
}
