// Frames placed in the frame table as the reading of their distances leaves them: each
// distance's flag by the lock criterion, under the run state's references as they stand when
// the setter is made.
#pragma once

#include "flag_sink.h"
#include "frame_table.h"
#include "lock_flags.h"
#include "run_state.h"

struct frame_setter {
    frame_setter() : cc((set_flag_references(state.cc_ref, state.no_ref), cc_column)), no(no_column) {}

    void operator()(int frame, double cc_distance, double no_distance)
    {
        cc.store(frame, &cc_distance, 1);
        no.store(frame, &no_distance, 1);
    }

    flag_sink cc;
    flag_sink no;
};

// Whether a frame of these distances is locked, as the program finds it once they are read.
inline bool locked_as_read(double cc_distance, double no_distance)
{
    frame_setter{}(0, cc_distance, no_distance);
    return is_locked(state.frame_flags[0]);
}
