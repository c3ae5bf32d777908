// Stage 4's draws: every resample, on as many threads as the process may use once the
// bootstrap is long enough, with the same counts whatever their number.
#pragma once

#include "thread_count.h"

// Bootstraps of fewer draws run in the calling thread: starting threads would cost more than
// it saves, and a default run starts none.
inline constexpr long long threaded_draws = 10'000'000;

// Draws resample 0 to points - 1 into distrib_exists, the counts of the loop over disp: on
// `threads` threads, the calling one among them, when the bootstrap is long enough (with the
// progress line on, the calling thread keeps it and `threads` others draw), else in the calling
// thread alone.
void draw_resamples(int threads);
