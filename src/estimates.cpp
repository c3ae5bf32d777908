// Fills the record of a run: each range estimated once, the replicas combined, the kinetics
// counted per range and summed, the resampled energies.
#include "estimates.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "lock_flags.h"
#include "start_detection.h"
#include "run_state.h"

run_time_step time_step_of(double step, const std::string& unit)
{
    if (step > 0 && std::isfinite(step))
        return {true, step, unit};
    return {false, NAN, ""};
}

namespace {

file_facts facts_of(const series_facts& f)
{
    bool times = f.has_times;
    return {f.table,
            f.distances,
            f.from_nm,
            f.frame_numbers,
            times ? f.time_first : NAN,
            times ? f.time_last : NAN,
            times && f.step_constant && f.frames > 1 ? f.time_step : NAN,
            times ? f.time_unit : std::string()};
}

void fill_inputs(const driver_state& driver, run_results& results)
{
    if (driver.replicas.empty())
        results.inputs.push_back({driver.series_path[cc_column], driver.series_path[no_column],
                                  driver.series_values[cc_column], facts_of(driver.series_facts_of[cc_column]),
                                  facts_of(driver.series_facts_of[no_column])});
    for (const replica_files& r : driver.replicas)
        results.inputs.push_back({r.cc_path, r.no_path, r.cc_values, facts_of(r.cc_facts), facts_of(r.no_facts)});
}

// The counts of a range, its short gaps bridged on a copy of its flags: the lock count, the
// energies and the errors are those of the flags as they are.
kinetic_counts range_kinetics(const std::uint64_t* bits, const frame_range& range, int gap)
{
    if (gap == 0)
        return count_kinetics(bits, range.first, range.count);
    std::vector<std::uint64_t> own;
    copy_range(bits, range, own);
    bridge_gaps(own.data(), range.count, gap);
    return count_kinetics(own.data(), 0, range.count);
}

// Counted per range, so that no stretch, no switch and no bridged gap spans two replicas, and
// summed.
void count_all_kinetics(const std::uint64_t* bits, int gap, run_results& results)
{
    kinetic_counts total;
    for (const frame_range& range : kept_series) {
        kinetic_counts counts = range_kinetics(bits, range, gap);
        add_kinetics(total, counts);
        if (results.with_replicas) {
            results.replica_kinetics.push_back(kinetics_from(counts, results.time_step.step));
            results.replica_kinetics.back().gap_frames = gap;
        }
    }
    results.kinetics = kinetics_from(total, results.time_step.step);
    results.kinetics.gap_frames = gap;
}

double halves_apart(const range_estimate& first, const range_estimate& second)
{
    if (!has_error(first.verdict) || !has_error(second.verdict))
        return NAN;
    return std::fabs(first.energy - second.energy) / std::sqrt(first.error * first.error + second.error * second.error);
}

// The starts of the series kept, each frame counted from the series' frame 0 in its file.
void detect_kept_starts(const std::uint64_t* bits, int skip, run_results& results)
{
    results.with_starts = true;
    results.starts.resize(kept_series.size());
    detect_starts(bits, kept_series.data(), static_cast<int>(kept_series.size()), results.starts.data());
    for (detected_start& d : results.starts)
        d.frame += skip;
}

// The frames of a kept range from its detected start on, with the g the detection found.
range_estimate from_start(const std::uint64_t* bits, frame_range range, const detected_start& d, int skip)
{
    int t0 = d.frame - skip;
    return estimate_with_g(bits, {range.first + t0, range.count - t0}, d.g);
}

// The counts and energy of the replicas' frames together.
range_estimate pool_counts(const std::vector<range_estimate>& replicas)
{
    range_estimate all{};
    for (const range_estimate& r : replicas) {
        all.frames += r.frames;
        all.locked += r.locked;
    }
    all.energy = energy_of(all.locked, all.frames);
    return all;
}

bool defined(double energy)
{
    return std::isfinite(energy);
}

// An energy from the detected start that lies more than twice its error from that of all the
// frames says that the first frames were not yet at equilibrium.
start_check check_start(double all_energy, double energy, double error, bool any_later, bool has)
{
    start_check c{any_later, false, energy, has ? error : NAN};
    c.warned = any_later && has && defined(all_energy) && defined(energy) && std::fabs(energy - all_energy) > 2 * error;
    return c;
}

void estimate_one_trajectory(const std::uint64_t* bits, run_results& results, int skip)
{
    const frame_range all{0, kept_frames};
    if (!results.with_error) {
        results.whole = estimate_range(bits, all, false);
        return;
    }
    // The detection computes the g of the whole and, as its last start, that of the second half.
    int half = kept_frames / 2;
    const detected_start& d = results.starts[0];
    if (results.settings.first_frame_auto) {
        // The frames kept start at the detected start: the whole is its range, the halves new.
        results.whole = estimate_with_g(bits, all, d.g);
        const frame_range halves[] = {{0, half}, {half, kept_frames - half}};
        estimate_ranges(bits, halves, 2, true, results.halves);
    } else {
        results.whole = estimate_with_g(bits, all, d.g_zero);
        results.halves[0] = estimate_range(bits, {0, half}, true);
        results.halves[1] = estimate_with_g(bits, {half, kept_frames - half}, d.g_half);
        range_estimate later = from_start(bits, all, d, skip);
        results.unequilibrated = check_start(results.whole.energy, later.energy, later.error, d.frame > skip,
                                             has_error(later.verdict));
    }
    results.with_halves = has_error(results.whole.verdict);
    if (results.with_halves) {
        results.halves_apart = halves_apart(results.halves[0], results.halves[1]);
        results.halves_differ = results.halves_apart > 2;
    }
}

void estimate_replicas(const std::uint64_t* bits, run_results& results, int skip)
{
    // A g over replicas joined end to end would correlate frames of different runs.
    results.whole = estimate_range(bits, {0, kept_frames}, false);
    std::size_t count = kept_series.size();
    results.replicas.resize(count);
    if (!results.with_error) {
        estimate_ranges(bits, kept_series.data(), static_cast<int>(count), false, results.replicas.data());
    } else {
        // The detection has computed each replica's g: of the frames kept, or of those from its start.
        for (std::size_t r = 0; r < count; ++r) {
            const detected_start& d = results.starts[r];
            results.replicas[r] = estimate_with_g(bits, kept_series[r], results.settings.first_frame_auto ? d.g : d.g_zero);
        }
    }
    results.spread = replica_spread_error(results.replicas, results.whole.energy, energy_factor());
    if (!results.with_error)
        return;
    results.combined = replica_combined_error(results.replicas, energy_factor());
    results.test = test_replicas(results.replicas);
    if (results.settings.first_frame_auto)
        return;
    std::vector<range_estimate> later(count);
    bool any_later = false;
    for (std::size_t r = 0; r < count; ++r) {
        later[r] = from_start(bits, kept_series[r], results.starts[r], skip);
        any_later = any_later || results.starts[r].frame > skip;
    }
    const range_estimate pooled = pool_counts(later);
    const combined_error c = replica_combined_error(later, energy_factor());
    results.unequilibrated = check_start(results.whole.energy, pooled.energy, c.sigma, any_later, has_error(c.verdict));
}

}  // namespace

void calc(const driver_state& driver, run_results& results)
{
    pack_lock_flags();
    const std::uint64_t* bits = lock_bits.data();
    results = {};
    int skip = driver.from_auto ? 0 : state.first_frame;
    fill_inputs(driver, results);
    results.settings = {state.cc_ref,
                        state.no_ref,
                        state.temp,
                        state.points,
                        state.points_in_model,
                        driver.from_option.empty() || driver.from_auto ? 0 : state.first_frame,
                        driver.from_auto};
    results.time_step = time_step_of(state.time_step, state.time_unit);
    results.with_error = driver.error_requested;
    results.with_kinetics = driver.kinetics_requested;
    results.with_replicas = !state.series.empty();
    results.halves_apart = NAN;
    results.halves_differ = false;
    results.unequilibrated = {false, false, NAN, NAN};
    if (driver.from_auto || results.with_error)
        detect_kept_starts(bits, skip, results);
    if (driver.from_auto) {
        // Everything from here on is over each series from its own start, as -from would give.
        std::vector<int> firsts;
        for (const detected_start& d : results.starts)
            firsts.push_back(d.frame);
        pack_lock_flags_from(firsts);
        bits = lock_bits.data();
    }
    if (results.with_kinetics)
        count_all_kinetics(bits, driver.gap_frames, results);
    if (results.with_replicas)
        estimate_replicas(bits, results, skip);
    else
        estimate_one_trajectory(bits, results, skip);
    if (driver.conv_requested)
        results.convergence = convergence_of(bits, kept_series, results.with_replicas, results.time_step.step);
}

energy_spread resampled_energy()
{
    int n = state.points_in_model;
    double log_sum = 0.0;
    for (int i = 0; i < state.points; ++i)
        log_sum += std::log(lock_ratio(state.distrib_exists[i], n));
    double mean = ((-gas_constant * state.temp) * log_sum) / static_cast<double>(state.points);

    double squares = 0.0;
    for (int i = 0; i < state.points; ++i)
        squares += std::pow(energy_of(state.distrib_exists[i], n) - mean, 2);
    // Subtracting in double gives the integer difference exactly, and can't overflow at INT_MIN.
    double sd = std::sqrt(squares / (static_cast<double>(state.points) - 1.0));
    return {mean, sd};
}

void analyze(run_results& results)
{
    results.bootstrap = resampled_energy();
}
