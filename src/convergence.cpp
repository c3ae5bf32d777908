// The energy and its error of growing parts of each series, from its start and from its end.
#include "convergence.h"

#include <cmath>

#include "inefficiency.h"
#include "lock_flags.h"
#include "range_estimate.h"
#include "replica_stats.h"

namespace {

int part_frames(int k, int frames)
{
    return static_cast<int>(static_cast<long long>(k) * frames / convergence_points);
}

// The 64 bits of a word in the opposite order.
std::uint64_t reversed_bits(std::uint64_t x)
{
    x = ((x >> 1) & 0x5555555555555555u) | ((x & 0x5555555555555555u) << 1);
    x = ((x >> 2) & 0x3333333333333333u) | ((x & 0x3333333333333333u) << 2);
    x = ((x >> 4) & 0x0f0f0f0f0f0f0f0fu) | ((x & 0x0f0f0f0f0f0f0f0fu) << 4);
    return __builtin_bswap64(x);
}

// Frames 0 to frames - 1 of flags packed from bit 0, in the opposite order: frame i of the
// result is frame frames - 1 - i, the bits past the last frame 0.
std::vector<std::uint64_t> backwards(const std::vector<std::uint64_t>& bits, int frames)
{
    std::size_t words = static_cast<std::size_t>((frames + 63) / 64);
    int pad = static_cast<int>(words * 64) - frames;  // the zeros past the last frame, first once reversed
    std::vector<std::uint64_t> out(words + 1, 0);
    for (std::size_t w = 0; w < words; ++w) {
        std::uint64_t word = reversed_bits(bits[words - 1 - w]);
        out[w] |= word >> pad;
        if (pad != 0 && w > 0)
            out[w - 1] |= word << (64 - pad);
    }
    return out;
}

// The estimates of the first and of the last part_frames(k, N) frames of a range, k = 1 to 20.
// Each part's g is that of its frames alone, computed for all of them in one pass over the
// lags: the last parts are the range from later starts, the first ones the last parts of the
// range read backwards. Read backwards, a series has the same pairs of frames t apart, and its
// locked frames before frame t and from frame N - t on trade places in the sum of each lag, so
// that sum, and g, are the very same: the 40 g take two passes over the lags, not 40.
void estimate_parts(const std::uint64_t* bits, const frame_range& range, range_estimate* forward,
                    range_estimate* reverse)
{
    const int n = range.count;
    // The parts from the longest down: their starts in the range ascend.
    int starts[convergence_points];
    int count = 0;
    for (int k = convergence_points; k >= 1; --k) {
        int start = n - part_frames(k, n);
        if (start < n && (count == 0 || starts[count - 1] != start))
            starts[count++] = start;
    }
    double g_last[convergence_points], g_first[convergence_points];
    if (count > 0) {
        std::vector<std::uint64_t> own;
        copy_range(bits, range, own);
        inefficiencies_from(own.data(), n, starts, count, g_last);
        inefficiencies_from(backwards(own, n).data(), n, starts, count, g_first);
    }
    for (int k = 1; k <= convergence_points; ++k) {
        int frames = part_frames(k, n);
        int c = 0;
        while (c < count && starts[c] != n - frames)
            ++c;
        if (c == count) {
            // A part of no frame, where the range has fewer than 20: no g and no energy.
            forward[k - 1] = estimate_range(bits, {range.first, 0}, true);
            reverse[k - 1] = forward[k - 1];
            continue;
        }
        forward[k - 1] = estimate_with_g(bits, {range.first, frames}, g_first[c]);
        reverse[k - 1] = estimate_with_g(bits, {range.first + n - frames, frames}, g_last[c]);
    }
}

convergence_value value_of(const range_estimate& e)
{
    return {e.energy, has_error(e.verdict) ? e.error : NAN};
}

// The same part of every replica, pooled as the report pools the replicas.
convergence_value pooled_value(const std::vector<range_estimate>& parts)
{
    int frames = 0, locked = 0;
    for (const range_estimate& e : parts) {
        frames += e.frames;
        locked += e.locked;
    }
    combined_error c = replica_combined_error(parts, energy_factor());
    return {energy_of(locked, frames), has_error(c.verdict) ? c.sigma : NAN};
}

double time_of(double frames, double time_step)
{
    return std::isnan(time_step) ? frames : frames * time_step;
}

}  // namespace

std::vector<std::vector<convergence_point>> convergence_of(const std::uint64_t* bits,
                                                           const std::vector<frame_range>& ranges, bool pooled,
                                                           double time_step)
{
    std::size_t r_count = ranges.size();
    std::vector<range_estimate> forward(r_count * convergence_points), reverse(r_count * convergence_points);
    for (std::size_t r = 0; r < r_count; ++r)
        estimate_parts(bits, ranges[r], &forward[r * convergence_points], &reverse[r * convergence_points]);

    std::vector<std::vector<convergence_point>> sets;
    for (std::size_t r = 0; r < r_count; ++r) {
        std::vector<convergence_point>& set = sets.emplace_back();
        for (std::size_t k = 0; k < convergence_points; ++k) {
            const range_estimate& f = forward[r * convergence_points + k];
            double frames = f.frames;
            set.push_back({frames, time_of(frames, time_step), value_of(f), value_of(reverse[r * convergence_points + k])});
        }
    }
    if (!pooled)
        return sets;
    std::vector<convergence_point>& set = sets.emplace_back();
    for (std::size_t k = 0; k < convergence_points; ++k) {
        std::vector<range_estimate> first, last;
        double frames = 0;
        for (std::size_t r = 0; r < r_count; ++r) {
            first.push_back(forward[r * convergence_points + k]);
            last.push_back(reverse[r * convergence_points + k]);
            frames += first.back().frames;
        }
        frames /= static_cast<double>(r_count);
        set.push_back({frames, time_of(frames, time_step), pooled_value(first), pooled_value(last)});
    }
    return sets;
}
