// Stage 4: the bootstrap. Draws the resamples from the lock flags of the frames kept, counts the
// locked frames of each into the run state's lock count table, the same counts whatever the
// number of threads, and writes them to the distribution file. It draws from the flags as stage 3
// packed them and computes no energy: the statistics of the counts are stage 5's (estimates).
#pragma once

// Bootstraps of fewer draws run in the calling thread: starting threads would cost more than
// it saves, and a default run starts none.
inline constexpr long long threaded_draws = 10'000'000;

// Fixes what the bootstrap draws from: the frame count and the lock flags as pack_lock_flags()
// left them (stage 3 packs them; a caller without stage 3 packs them first). The draws start
// again at the first value of the never-seeded rand() sequence. disp(0) calls it.
void start_bootstrap();
// Draws resample resample_no from where the draws stand: the draws of disp(0), disp(1), ... are
// the values of the never-seeded rand(), in order.
void disp(int resample_no);

// Draws resample 0 to points - 1 into distrib_exists, the counts of the loop over disp: on the
// kept threads, the calling one among them, at most `threads` of them (threads_for's rule), when
// the bootstrap is long enough, else in the calling thread alone. The drawing threads keep the
// progress line, one at a time.
void draw_resamples(int threads);

// Writes the counts, one per line; ends the process with a message and status 1 when the file
// can't be written whole.
void print_distr(const char* file_name);
