// The first frame from which a series looks equilibrated: of the starts t0 = floor(k·N/100),
// k = 0 ... 50, the one whose frames t0 ... N - 1 hold the most effective frames (N - t0)/g(t0)
// (Chodera, J. Chem. Theory Comput. 12, 1799 (2016)). A start drops the frames a run spent
// relaxing from its first structure, at the price of the frames dropped; the effective frames
// weigh the one against the other. Plain functions of the lock flags; nothing here prints.
#pragma once
#include <cstdint>

#include "run_state.h"

struct detected_start {
    int frame;                   // t0, counted from the range's first frame; 0 where no start has a g
    int frames;                  // N, the range's frames
    double g;                    // of frames t0 ... N - 1; NaN where no start has a g
    double effective_frames;     // (N - t0) / g
    double g_zero;               // of all N frames
    double effective_from_zero;  // N / g_zero
    double g_half;               // of frames floor(N/2) ... N - 1, the last start
};

// The start of the frames of `range` of a table packed as lock_bits is. A start whose frames all
// hold one lock state has no g and is passed over; the first of the most effective frames wins.
detected_start detect_start(const std::uint64_t* bits, frame_range range);
// The same for ranges[0] to ranges[count - 1] into out[0] to out[count - 1], side by side on the
// kept threads where every range is too short for its lags to be summed on them.
void detect_starts(const std::uint64_t* bits, const frame_range* ranges, int count, detected_start* out);
