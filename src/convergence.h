// The convergence of the energy, as -conv gives it: the energy and its error (that of -e) of the
// first frames of a series and of its last ones, for parts that grow by a twentieth of it. A
// function of the lock flags and the ranges; it prints nothing and writes no file (that is
// convergence_file's), and keeps nothing between calls.
#pragma once
#include <cstdint>
#include <vector>

#include "run_state.h"

// Points per series: the parts of k/20 of its frames, k = 1 to 20.
inline constexpr int convergence_points = 20;

struct convergence_value {
    double energy;  // cal/mol
    double error;   // cal/mol, of -e; NaN where -e would give none (not defined, or refused)
};

struct convergence_point {
    // Frames in the part: floor(k·N/20) of a series of N frames; in the pooled set, their mean
    // over the replicas.
    double frames;
    double time;  // frames × the time step, where it is known; else the frames
    convergence_value forward;  // the first `frames` frames
    convergence_value reverse;  // the last `frames` frames
};

// The points of each range, in order, and with `pooled` (replicas) those of the ranges pooled
// after them: each part the same share of every range, its energy that of their frames
// together, its error the replicas' combined error. `time_step` is NaN where the series carry
// none.
std::vector<std::vector<convergence_point>> convergence_of(const std::uint64_t* bits,
                                                           const std::vector<frame_range>& ranges, bool pooled,
                                                           double time_step);
