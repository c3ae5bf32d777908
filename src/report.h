// The report's lines of stage 3 and stage 5, from the run's record. It only reads: every number
// it prints was computed by estimates, and it must compute none of its own, nor print the
// stages' banners and done markers (main prints those, so that the run reads there).
#pragma once
#include <cstdio>

#include "run_results.h"

// With -from auto, the start detected in each series: "Start detected: frame %i of %i (%.0f
// effective frames from there, %.0f from frame 0)", with replicas "Start detected in replica %i:
// frame ...", one line per replica.
void print_detected_starts(const run_results& results);
// With replicas, their table; the count and energy over all frames kept; with replicas, the
// replica error.
void print_trajectory(const run_results& results);
// The lines of -e: g, the error or why there is none, the halves or the replicas' test, and
// where the start looks unequilibrated, the warning that says so.
void print_error_estimate(const run_results& results);

// Writes the block of -k to `out`:
//   Lock formations: %i; breaks: %i
// ("Lock formations: %i; breaks: %i (gaps of up to %i frames bridged)" where -gap bridged them)
//   Locked stretches: %i whole, mean %.1f frames; longest %i frames
//   Unlocked stretches: %i whole, mean %.1f frames; longest %i frames
//   Rates per frame: breaking %.4g, forming %.4g
//   Two-state inefficiency: %.1f frames
// with "mean -" for a mean, and "-" for a rate, that has no value, and "not defined (no switch)"
// or "not defined (a rate not measured)" after "Two-state inefficiency: " for g2. With a known
// time step (in its unit, e.g. "ps"), each value in frames (means, longest stretches and g2) is
// followed by its time, " (T ps)", and the rates line goes on with "; per ps: breaking %.4g,
// forming %.4g" ("-" where per frame is "-"):
//   Locked stretches: 11 whole, mean 412.3 frames (82.5 ps); longest 2040 frames (408 ps)
//   Rates per frame: breaking 0.002366, forming 0.0153; per ps: breaking 0.01183, forming 0.0765
// A time T is printed with three significant digits below 999.5 (%.3g) and as a whole number
// from there (%.0f), so that a small step is not rounded away and a long time is no exponent.
void print_kinetics(std::FILE* out, const kinetic_results& kinetics, const run_time_step& step);

// Stage 5's line: the mean and standard deviation of the resamples' energies.
void print_resampled_energy(const run_results& results);
