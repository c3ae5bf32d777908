// The lock criterion, the trajectory estimate, the bootstrap and the statistics of its energies.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "lock_correlation.h"
#include "lock_kinetics.h"
#include "replica_stats.h"

// cal/mol per unit of ln K at the current temperature: temp × −1.99.
double energy_factor();
// Energy, cal/mol, of `locked` frames out of `total` at the current temperature.
double energy_of(int locked, int total);

struct energy_spread {
    double mean;  // cal/mol
    double sd;    // sample standard deviation, cal/mol
};

// Mean and standard deviation of the energies of the resamples' lock counts.
energy_spread resampled_energy();

// What stage 3 finds, for calc(), error_estimate() and the summary to print.
struct trajectory_results {
    bool with_error;                       // -e: the g and errors below are computed
    range_estimate whole;                  // every frame kept, as one trajectory
    std::vector<range_estimate> replicas;  // per replica of -rep, in order; empty without
    range_estimate halves[2];              // with -e and without replicas: frames 0 to N/2 - 1, the rest
    double halves_apart;                   // |E1 - E2| in standard errors; NaN where a half has none
    spread_error spread;                   // with replicas
    combined_error combined;               // with replicas and -e
    replica_test test;                     // with replicas and -e
    bool with_kinetics;                    // -k: the counts below are made
    kinetic_counts kinetics;               // summed over the replicas, or of the one trajectory
    double time_step;                      // of the series, in time_unit; 0 where not known
    const char* time_unit;
    energy_spread bootstrap;               // stage 5's mean and standard deviation
};
extern trajectory_results results;

// Packs the lock flags of the frames kept and fills `results` from them: the error estimates
// with -e, the kinetics with -k.
void estimate_trajectory(bool with_error, bool with_kinetics);
// The table of replicas, the count and energy over all frames kept, and the replica error.
void calc();
// The block of -k.
void kinetics_report();

// Fixes what the bootstrap draws from: the frame count and the lock flags of the frame table
// under the current references. The draws start again at the first value of the never-seeded
// rand() sequence. disp(0) calls it, so each bootstrap sees the table as it stands then; the
// first one after estimate_trajectory() takes the flags that it packed.
void start_bootstrap();
// Draws resample resample_no from where the draws stand: the draws of disp(0), disp(1), ... are
// the values of the never-seeded rand(), in order.
void disp(int resample_no);
#ifdef __GLIBC__
// What disp(first), ..., disp(last - 1) add to their slots, drawn from the place in the
// sequence where resample first starts (draw first * points_in_model), so that resamples split
// among threads get the counts of the loop over disp; adds the draws made to `drawn` as it
// goes, for a progress report. start_bootstrap must have run; only glibc's sequence can jump.
void count_resamples(int first, int last, std::atomic<std::uint64_t>& drawn);
#endif
// Ends the process with a message and status 1 when the file can't be written whole.
void print_distr(const char* file_name);
void analyze();
