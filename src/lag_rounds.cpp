// The lag sums of the statistical inefficiency on the kept threads: a long series' lags cut in
// blocks, taken in rounds, each start's sum ended where a block of it stops. What a block counts
// is the kernel's business (inefficiency.cpp, inefficiency_starts.cpp).
#include <algorithm>
#include <cstddef>
#include <vector>

#include "lag_sums.h"
#include "worker_threads.h"

namespace {

// From threaded_lag_frames on, the lags are taken in blocks by the kept threads, a thread for
// each 6250 frames: a lag of 10^6 frames takes some microseconds, and the sum may run over
// thousands of them.
constexpr int frames_a_lag_thread = 6250;
// Blocks a round for each thread: the threads take them one at a time, and a round ends the sum
// of a start where a block of it stops; a block beyond the stop is work thrown away, a round at
// most.
constexpr int round_blocks_per_thread = 2;

// Σ D_t of each open start, in rounds of blocks on `threads` threads, each round a parallel_for
// whose part k is block k of the round.
void lag_sums_in_rounds(lags_function lags, const start_set& set, const bool* open, int threads, start_sum* sums)
{
    const int block_lags = std::max(8, (1 << 24) / set.frames);
    // The sums of each block of a round, by start.
    const auto stride = static_cast<std::size_t>(set.count);
    std::vector<start_sum> found(static_cast<std::size_t>(round_blocks_per_thread * threads) * stride);
    bool going[most_starts];
    int opened = 0;
    for (int c = 0; c < set.count; ++c)
        opened += (going[c] = open[c]);
    for (int lag = 1; lag < set.frames - 1 && opened > 0;) {
        long long left = (static_cast<long long>(set.frames - 1 - lag) + block_lags - 1) / block_lags;
        int blocks = static_cast<int>(std::min<long long>(left, round_blocks_per_thread * threads));
        // A block is summed by the part its first lag falls in: a block a part, as the parts
        // are as many as the blocks and at least a block long.
        parallel_for(
            static_cast<long long>(blocks) * block_lags, block_lags,
            [&](long long begin, long long end) {
                for (long long b = (begin + block_lags - 1) / block_lags; b * block_lags < end; ++b) {
                    start_sum* out = &found[static_cast<std::size_t>(b) * stride];
                    for (int c = 0; c < set.count; ++c)
                        out[c] = start_sum{0, false};
                    int from = lag + static_cast<int>(b * block_lags);
                    lags(set, going, from, std::min(from + block_lags, set.frames - 1), out);
                }
            },
            {round_blocks_per_thread, threads});
        for (int c = 0; c < set.count; ++c) {
            for (int b = 0; b < blocks && going[c]; ++b) {
                const start_sum& f = found[static_cast<std::size_t>(b) * stride + static_cast<std::size_t>(c)];
                sums[c].sum += f.sum;
                if (f.stopped) {
                    sums[c].stopped = true;
                    going[c] = false;
                    --opened;
                }
            }
        }
        lag += blocks * block_lags;
    }
}

}  // namespace

void lag_sums(lags_function lags, const start_set& set, const bool* open, start_sum* sums)
{
    int frames = set.frames;
    int threads = frames < threaded_lag_frames ? 1 : threads_for(frames, frames_a_lag_thread);
    if (threads < 2) {
        lags(set, open, 1, frames - 1, sums);
        return;
    }
    lag_sums_in_rounds(lags, set, open, threads, sums);
}

