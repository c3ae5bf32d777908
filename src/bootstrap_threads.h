// Stage 4's draws: every resample, on as many threads as the process may use once the
// bootstrap is long enough, with the same counts whatever their number.
#pragma once

// The most threads IONLOCK_THREADS may ask for: the CPUs a default affinity mask can name.
inline constexpr int max_threads = 1024;
// Bootstraps of fewer draws run in the calling thread: starting threads would cost more than
// it saves, and a default run starts none.
inline constexpr long long threaded_draws = 10'000'000;

// The number of threads for the bootstrap: IONLOCK_THREADS where it is set and not empty, else
// the CPUs of the process's affinity mask. A value that is not a whole number from 1 to
// max_threads gets a message and 0.
int bootstrap_threads();
// The same without a message: IONLOCK_THREADS where it is a valid number of threads, else the
// CPUs of the affinity mask. For the reading of large files, before the setting is checked.
int usable_threads();

// Draws resample 0 to points - 1 into distrib_exists, the counts of the loop over disp: on
// `threads` threads, the calling one among them, when the bootstrap is long enough (with the
// progress line on, the calling thread keeps it and `threads` others draw), else in the calling
// thread alone.
void draw_resamples(int threads);
