// What one stretch of frames (a replica, the one trajectory, a half of it) says on its own: its
// count of locked frames, the energy of that population and, on request, its g and the error of
// its energy with the verdict on that error. Plain functions of the lock flags and the settings;
// nothing here prints, and nothing combines stretches (that is replica_stats and estimates).
#pragma once
#include <cstdint>

#include "run_state.h"

// The gas constant as the program has always used it, cal/(mol·K), rather than 1.987: kept so
// that results stay comparable with earlier reports.
inline constexpr double gas_constant = 1.99;

// locked / (total - locked), the difference in integers, the division in double. No case is
// guarded: 0/n, n/0 and 0/0 go on as IEEE arithmetic gives them, into the logarithm and the
// report, which prints them as inf, -inf and nan.
double lock_ratio(int locked, int total);
// cal/mol per unit of ln K at the current temperature: temp × −1.99.
double energy_factor();
// Energy, cal/mol, of `locked` frames out of `total` at the current temperature.
double energy_of(int locked, int total);

// The standard error of ln K for `locked` of `frames` frames that hold frames / g independent
// samples, by the delta method: the square root of g·N / (L·(N - L)).
double log_ratio_error(double g, int locked, int frames);

// What an error of the energy may be quoted as: below 2 independent frames of either lock state
// the delta method's error means nothing and is withheld; below 5 it is given with a caution.
enum class error_verdict { not_defined, refused, cautioned, given };
error_verdict judge_error(double locked_samples, double unlocked_samples);
// Whether an error under this verdict is quoted: the report prints it, the summary holds it.
inline bool has_error(error_verdict verdict)
{
    return verdict == error_verdict::given || verdict == error_verdict::cautioned;
}

// What one range of the lock flags holds.
struct range_estimate {
    int frames;
    int locked;
    double energy;            // cal/mol
    double g;                 // statistical inefficiency; NaN without -e or with one lock state only
    double effective_frames;  // frames / g
    double locked_samples;    // locked / g
    double unlocked_samples;  // (frames - locked) / g
    double error;             // of the energy, cal/mol, where the verdict gives one
    error_verdict verdict;    // not_defined without -e or with one lock state only
};

// The counts and energy of a range of a table packed as lock_bits is and, with `with_error`,
// its g and the error of its energy.
range_estimate estimate_range(const std::uint64_t* bits, frame_range range, bool with_error);
// The same with the range's g already known (from the detection of a start, which computes it).
range_estimate estimate_with_g(const std::uint64_t* bits, frame_range range, double g);
// The same for ranges[0] to ranges[count - 1] into out[0] to out[count - 1], side by side on the
// kept threads, as many as threads_for gives, when their g is computed and they are long enough
// to pay for waking the threads.
void estimate_ranges(const std::uint64_t* bits, const frame_range* ranges, int count, bool with_error,
                     range_estimate* out);
