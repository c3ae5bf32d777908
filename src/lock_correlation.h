// How many frames of the trajectory make one independent sample of its lock state, and the error
// of the trajectory energy that follows from it.
#pragma once
#include <cstdint>

#include "run_state.h"

// The statistical inefficiency g of the lock state of frames 0 to frames - 1 (at most
// max_series_values), packed as lock_bits packs it: bit i % 64 of word i / 64, the bits from `frames`
// up 0. It is g as pymbar's timeseries.statisticalInefficiency(x, fast=False, mintime=3) defines
// it: 1 + 2 Σ C_t (1 - t/N) over the lags t = 1, 2, ... below N - 1, up to the first lag above 3
// whose normalized autocorrelation C_t is at most 0, and never below 1. Not a number when every
// frame or no frame is locked: the lock state then has no variance to correlate.
double statistical_inefficiency(const std::uint64_t* bits, int frames);
// The same, on the baseline instruction set whatever the processor has, and with AVX2 at most
// (the baseline where the processor has none), so that the tests and the benchmark reach the
// code that a processor without AVX-512, or without AVX2, runs.
double statistical_inefficiency_baseline(const std::uint64_t* bits, int frames);
double statistical_inefficiency_avx2(const std::uint64_t* bits, int frames);

// The standard error of ln K for `locked` of `frames` frames that hold frames / g independent
// samples, by the delta method: the square root of g·N / (L·(N - L)).
double log_ratio_error(double g, int locked, int frames);

// What an error of the energy may be quoted as: below 2 independent frames of either lock state
// the delta method's error means nothing and is withheld; below 5 it is given with a caution.
enum class error_verdict { not_defined, refused, cautioned, given };
error_verdict judge_error(double locked_samples, double unlocked_samples);

// What stage 3 finds in one range of the lock flags: a replica, the one trajectory, a half.
struct range_estimate {
    int frames;
    int locked;
    double energy;            // cal/mol
    double g;                 // statistical inefficiency; NaN without -e or with one lock state only
    double locked_samples;    // locked / g
    double unlocked_samples;  // (frames - locked) / g
    double error;             // of the energy, cal/mol, where the verdict gives one
    error_verdict verdict;    // not_defined without -e or with one lock state only
};

// The counts and energy of a range of a table packed as lock_bits is and, with `with_error`,
// its g and the error of its energy.
range_estimate estimate_range(const std::uint64_t* bits, frame_range range, bool with_error);
// The same for ranges[0] to ranges[count - 1] into out[0] to out[count - 1], side by side on as
// many threads as usable_threads() allows when their g is computed and they are long enough to
// pay for the threads.
void estimate_ranges(const std::uint64_t* bits, const frame_range* ranges, int count, bool with_error,
                     range_estimate* out);

// The report lines of -e in stage 3, from what estimate_trajectory() found.
void error_estimate();
