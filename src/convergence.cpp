// The energy and its error of growing parts of each series, from its start and from its end.
#include "convergence.h"

#include <cmath>

#include "range_estimate.h"
#include "replica_stats.h"

namespace {

int part_frames(int k, int frames)
{
    return static_cast<int>(static_cast<long long>(k) * frames / convergence_points);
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
    // Every part of every range in one call, so that they are estimated side by side: forward
    // part k of range r at 2·(r·20 + k), the reverse one after it.
    std::vector<frame_range> parts;
    for (const frame_range& range : ranges)
        for (int k = 1; k <= convergence_points; ++k) {
            int frames = part_frames(k, range.count);
            parts.push_back({range.first, frames});
            parts.push_back({range.first + range.count - frames, frames});
        }
    std::vector<range_estimate> found(parts.size());
    estimate_ranges(bits, parts.data(), static_cast<int>(parts.size()), true, found.data());

    std::vector<std::vector<convergence_point>> sets;
    for (std::size_t r = 0; r < ranges.size(); ++r) {
        std::vector<convergence_point>& set = sets.emplace_back();
        for (int k = 0; k < convergence_points; ++k) {
            const range_estimate& forward = found[2 * (r * convergence_points + k)];
            const range_estimate& reverse = found[2 * (r * convergence_points + k) + 1];
            double frames = forward.frames;
            set.push_back({frames, time_of(frames, time_step), value_of(forward), value_of(reverse)});
        }
    }
    if (!pooled)
        return sets;
    std::vector<convergence_point>& set = sets.emplace_back();
    for (int k = 0; k < convergence_points; ++k) {
        std::vector<range_estimate> forward, reverse;
        double frames = 0;
        for (std::size_t r = 0; r < ranges.size(); ++r) {
            forward.push_back(found[2 * (r * convergence_points + k)]);
            reverse.push_back(found[2 * (r * convergence_points + k) + 1]);
            frames += forward.back().frames;
        }
        frames /= static_cast<double>(ranges.size());
        set.push_back({frames, time_of(frames, time_step), pooled_value(forward), pooled_value(reverse)});
    }
    return sets;
}
