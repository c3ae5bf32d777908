// The estimate of one range of frames: its count, its energy, and its g with the error and verdict.
#include "range_estimate.h"

#include <cmath>
#include <vector>

#include "inefficiency.h"
#include "lock_flags.h"
#include "worker_threads.h"

double lock_ratio(int locked, int total)
{
    return static_cast<double>(locked) / static_cast<double>(total - locked);
}

double energy_factor()
{
    return state.temp * -gas_constant;
}

double energy_of(int locked, int total)
{
    return std::log(lock_ratio(locked, total)) * energy_factor();
}

double log_ratio_error(double g, int locked, int frames)
{
    double l = locked;
    double n = frames;
    return std::sqrt(g * n / (l * (n - l)));
}

error_verdict judge_error(double locked_samples, double unlocked_samples)
{
    // Measured on simulated lock series: with fewer than 2 independent visits of a state the
    // error covers the truth about half as often as it claims; from 2 up it is close.
    if (locked_samples < 2 || unlocked_samples < 2)
        return error_verdict::refused;
    if (locked_samples < 5 || unlocked_samples < 5)
        return error_verdict::cautioned;
    return error_verdict::given;
}

namespace {

range_estimate counts_of(const std::uint64_t* bits, frame_range range)
{
    range_estimate e{};
    e.frames = range.count;
    e.locked = locked_frames(bits, range);
    e.energy = energy_of(e.locked, e.frames);
    e.g = e.effective_frames = e.locked_samples = e.unlocked_samples = e.error = NAN;
    e.verdict = error_verdict::not_defined;
    return e;
}

bool one_state(const range_estimate& e)
{
    return e.frames < 1 || e.locked == 0 || e.locked == e.frames;
}

// The error and its verdict from the range's g.
void judge_with(range_estimate& e, double g)
{
    e.g = g;
    e.effective_frames = e.frames / e.g;
    e.locked_samples = e.locked / e.g;
    e.unlocked_samples = (e.frames - e.locked) / e.g;
    e.verdict = judge_error(e.locked_samples, e.unlocked_samples);
    if (e.verdict != error_verdict::refused)
        e.error = std::fabs(energy_factor()) * log_ratio_error(e.g, e.locked, e.frames);
}

}  // namespace

range_estimate estimate_range(const std::uint64_t* bits, frame_range range, bool with_error)
{
    range_estimate e = counts_of(bits, range);
    if (!with_error || one_state(e))
        return e;
    // The correlation reads the range from bit 0, with nothing after its last frame.
    std::vector<std::uint64_t> own;
    copy_range(bits, range, own);
    judge_with(e, statistical_inefficiency(own.data(), e.frames));
    return e;
}

range_estimate estimate_with_g(const std::uint64_t* bits, frame_range range, double g)
{
    range_estimate e = counts_of(bits, range);
    if (!one_state(e))
        judge_with(e, g);
    return e;
}

namespace {

// Below this many frames in all, the g of the ranges takes less time than waking threads does.
constexpr long long threaded_frames = 20000;

}  // namespace

void estimate_ranges(const std::uint64_t* bits, const frame_range* ranges, int count, bool with_error,
                     range_estimate* out)
{
    long long frames = 0;
    bool long_range = false;
    for (int k = 0; k < count; ++k) {
        frames += ranges[k].count;
        long_range = long_range || ranges[k].count >= threaded_lag_frames;
    }
    // A long range's lags are taken by all the threads, one range after another.
    bool side_by_side = with_error && frames >= threaded_frames && !long_range;
    // A range a part, taken one at a time, since ranges differ in length.
    parallel_for(
        count, 1,
        [&](long long first, long long last) {
            for (long long k = first; k < last; ++k)
                out[k] = estimate_range(bits, ranges[k], with_error);
        },
        {count, side_by_side ? most_workers : 1});
}
