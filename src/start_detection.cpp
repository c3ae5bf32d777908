// The start of a series that maximises its effective frames.
#include "start_detection.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "inefficiency.h"
#include "lock_flags.h"
#include "worker_threads.h"

namespace {

// The candidates go up to half the series: later ones keep too few frames to be worth a look.
constexpr int last_candidate = 50;

}  // namespace

detected_start detect_start(const std::uint64_t* bits, frame_range range)
{
    const int n = range.count;
    detected_start d{0, n, NAN, NAN, NAN, NAN, NAN};
    if (n < 1)
        return d;
    // Several k give one start in a short series: each start is computed once.
    int starts[last_candidate + 1];
    int count = 0;
    for (int k = 0; k <= last_candidate; ++k) {
        int t0 = static_cast<int>(static_cast<long long>(k) * n / 100);
        if (count == 0 || starts[count - 1] != t0)
            starts[count++] = t0;
    }
    std::vector<std::uint64_t> own;
    copy_range(bits, range, own);
    double g[last_candidate + 1];
    inefficiencies_from(own.data(), n, starts, count, g);
    d.g_zero = g[0];
    d.effective_from_zero = n / g[0];
    d.g_half = g[count - 1];
    bool found = false;
    for (int c = 0; c < count; ++c) {
        if (std::isnan(g[c]))
            continue;
        double effective = (n - starts[c]) / g[c];
        if (!found || effective > d.effective_frames) {
            found = true;
            d.frame = starts[c];
            d.g = g[c];
            d.effective_frames = effective;
        }
    }
    return d;
}

void detect_starts(const std::uint64_t* bits, const frame_range* ranges, int count, detected_start* out)
{
    long long frames = 0;
    bool long_range = false;
    for (int k = 0; k < count; ++k) {
        frames += ranges[k].count;
        long_range = long_range || ranges[k].count >= threaded_lag_frames;
    }
    // A long range's lags are taken by all the threads, one range after another; below
    // threaded_lag_frames in all, threads take longer to wake than the ranges to sum.
    if (frames < threaded_lag_frames || long_range) {
        for (int k = 0; k < count; ++k)
            out[k] = detect_start(bits, ranges[k]);
        return;
    }
    parallel_for(
        count, 1,
        [&](long long begin, long long end) {
            for (long long k = begin; k < end; ++k)
                out[k] = detect_start(bits, ranges[k]);
        },
        {4, most_workers});
}
