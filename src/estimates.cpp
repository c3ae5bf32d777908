// Fills the record of a run: each range estimated once, the replicas combined, the kinetics
// counted per range and summed, the resampled energies.
#include "estimates.h"

#include <cmath>
#include <cstdint>

#include "lock_flags.h"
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

// Counted per range, so that no stretch and no switch spans two replicas, and summed.
void count_all_kinetics(const std::uint64_t* bits, run_results& results)
{
    kinetic_counts total;
    for (const frame_range& range : kept_series) {
        kinetic_counts counts = count_kinetics(bits, range.first, range.count);
        add_kinetics(total, counts);
        if (results.with_replicas)
            results.replica_kinetics.push_back(kinetics_from(counts, results.time_step.step));
    }
    results.kinetics = kinetics_from(total, results.time_step.step);
}

double halves_apart(const range_estimate& first, const range_estimate& second)
{
    if (!has_error(first.verdict) || !has_error(second.verdict))
        return NAN;
    return std::fabs(first.energy - second.energy) / std::sqrt(first.error * first.error + second.error * second.error);
}

void estimate_one_trajectory(const std::uint64_t* bits, run_results& results)
{
    if (!results.with_error) {
        results.whole = estimate_range(bits, {0, kept_frames}, false);
        return;
    }
    // The halves side by side with the whole, though only a whole with an error keeps them.
    int half = kept_frames / 2;
    const frame_range ranges[] = {{0, kept_frames}, {0, half}, {half, kept_frames - half}};
    range_estimate found[3];
    estimate_ranges(bits, ranges, 3, true, found);
    results.whole = found[0];
    results.with_halves = has_error(results.whole.verdict);
    if (results.with_halves) {
        results.halves[0] = found[1];
        results.halves[1] = found[2];
        results.halves_apart = halves_apart(results.halves[0], results.halves[1]);
    }
}

void estimate_replicas(const std::uint64_t* bits, run_results& results)
{
    // A g over replicas joined end to end would correlate frames of different runs.
    results.whole = estimate_range(bits, {0, kept_frames}, false);
    results.replicas.resize(kept_series.size());
    estimate_ranges(bits, kept_series.data(), static_cast<int>(kept_series.size()), results.with_error,
                    results.replicas.data());
    results.spread = replica_spread_error(results.replicas, results.whole.energy, energy_factor());
    if (results.with_error) {
        results.combined = replica_combined_error(results.replicas, energy_factor());
        results.test = test_replicas(results.replicas);
    }
}

}  // namespace

void calc(const driver_state& driver, run_results& results)
{
    pack_lock_flags();
    const std::uint64_t* bits = lock_bits.data();
    results = {};
    fill_inputs(driver, results);
    results.settings = {state.cc_ref,
                        state.no_ref,
                        state.temp,
                        state.points,
                        state.points_in_model,
                        driver.from_option.empty() ? 0 : state.first_frame};
    results.time_step = time_step_of(state.time_step, state.time_unit);
    results.with_error = driver.error_requested;
    results.with_kinetics = driver.kinetics_requested;
    results.with_replicas = !state.series.empty();
    results.halves_apart = NAN;
    if (results.with_kinetics)
        count_all_kinetics(bits, results);
    if (results.with_replicas)
        estimate_replicas(bits, results);
    else
        estimate_one_trajectory(bits, results);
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
