// What the whole command line must hold together once the option chain has read it, and the
// echo of the settings that the later stages use. It reads no file: the chain has.
#include "argument_checks.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "run_state.h"

namespace {

int different_lengths(const std::string& cc_path, const std::string& no_path, int n_cc, int n_no)
{
    std::printf("Files '%s' and '%s' have different numbers of values: %i and %i\nExiting\n", cc_path.c_str(),
                no_path.c_str(), n_cc, n_no);
    return 1;
}

// The two files of a pair that both give times must give the same ones: a pair cut from
// different runs, or from one run at different strides, would lock frames that never met.
int different_times(const std::string& cc_path, const series_facts& cc, const std::string& no_path,
                    const series_facts& no)
{
    if (!report_different_times(cc_path, cc, no_path, no))
        return go_on;
    std::printf("Exiting\n");
    return 1;
}

// The time between frames of the whole run: that of its one trajectory, or the one that all its
// replicas share (to 0.1 %, in one unit). Frame numbers give none: a step of one frame is no time.
void set_time_step(const driver_state& driver)
{
    frame_step step = driver.step;
    if (!driver.replicas.empty()) {
        step = driver.replicas.front().step;
        for (const replica_files& r : driver.replicas)
            if (r.step.step <= 0 || r.step.unit != step.unit || std::fabs(r.step.step - step.step) > 1e-3 * step.step)
                step = frame_step{};
    }
    if (step.step <= 0 || step.unit == "frame" || step.unit.empty())
        step = frame_step{};
    state.time_step = step.step;
    state.time_unit = step.unit;
}

}  // namespace

// Both columns must be filled, and by series of one length: frames beyond the shorter series
// would hold whatever an earlier file or none left there, and count as locked or not by chance.
int check_arguments(driver_state& driver)
{
    bool pair = driver.series_values[cc_column] != 0 || driver.series_values[no_column] != 0;
    if (!driver.replicas.empty() && pair) {
        std::puts("Options -rep and -cc/-no can't be used together");
        return usage_error();
    }
    int shortest = 0;
    int shortest_replica = -1;  // where there are replicas, the first of the fewest frames
    if (driver.replicas.empty()) {
        int n_cc = driver.series_values[cc_column];
        int n_no = driver.series_values[no_column];
        if (n_cc == 0 || n_no == 0) {
            std::puts("Input files aren't set");
            return usage_error();
        }
        if (n_cc != n_no)
            return different_lengths(driver.series_path[cc_column], driver.series_path[no_column], n_cc, n_no);
        const series_facts& cc = driver.series_facts_of[cc_column];
        const series_facts& no = driver.series_facts_of[no_column];
        if (int status = different_times(driver.series_path[cc_column], cc, driver.series_path[no_column], no);
            status != go_on)
            return status;
        driver.step = series_step(cc, no);
        shortest = n_cc;
    } else {
        state.series.clear();
        state.total_points = 0;
        for (std::size_t k = 0; k < driver.replicas.size(); ++k) {
            replica_files& r = driver.replicas[k];
            if (r.cc_values != r.no_values)
                return different_lengths(r.cc_path, r.no_path, r.cc_values, r.no_values);
            if (int status = different_times(r.cc_path, r.cc_facts, r.no_path, r.no_facts); status != go_on)
                return status;
            r.step = series_step(r.cc_facts, r.no_facts);
            state.series.push_back({r.first, r.cc_values});
            state.total_points += r.cc_values;
            if (shortest == 0 || r.cc_values < shortest) {
                shortest = r.cc_values;
                shortest_replica = static_cast<int>(k);
            }
        }
    }
    set_time_step(driver);
    // The message names the limit: the frames of the one trajectory, or of its shortest replica.
    if (!driver.from_option.empty() && !driver.from_auto && state.first_frame >= shortest) {
        std::printf("Value for option '%s' is out of range: ", driver.from_option.c_str());
        if (shortest_replica < 0)
            std::printf("the series have %i frames\n", shortest);
        else
            std::printf("replica %i has %i frames\n", shortest_replica + 1, shortest);
        return usage_error();
    }
    if (state.points > max_resamples) {
        std::printf("Number of simulation can't be more than %i\n", max_resamples);
        return usage_error();
    }
    if (!driver.gap_option.empty() && !driver.kinetics_requested) {
        std::fflush(stdout);
        std::fprintf(stderr, "ionlock: '%s' bridges gaps in the kinetics of -k: without -k it changes nothing\n",
                     driver.gap_option.c_str());
    }
    return go_on;
}

void echo_settings(const driver_state& driver)
{
    // "Parametrs" is the report's own spelling, which users' scripts match; keep it.
    std::puts("Parametrs:");
    std::printf("  C-C reference, A                = %5.2f\n", state.cc_ref);
    std::printf("  N-O reference, A                = %5.2f\n", state.no_ref);
    std::printf("  Number of simulation            = %5i\n", state.points);
    std::printf("  Number of points in simulation  = %5i\n", state.points_in_model);
    std::printf("  Temperature, K                  = %5.1f\n", state.temp);
    if (!driver.replicas.empty())
        std::printf("  Replicas                        = %5i\n", static_cast<int>(driver.replicas.size()));
    if (driver.from_auto)
        std::printf("  First frame                     = %5s\n", "auto");
    else if (!driver.from_option.empty())
        std::printf("  First frame                     = %5i\n", state.first_frame);
}
