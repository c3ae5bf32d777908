// The statistics of several independent replicas: the error from their spread, the error that
// combines their own, and a test of the one against the other. Functions of the replicas' own
// estimates; they print nothing and read no run state.
#pragma once
#include <vector>

#include "range_estimate.h"

// The error of the pooled energy from the spread of the replicas' lock fractions.
struct spread_error {
    const char* undefined;  // why there is none ("one replica", ...), or nullptr
    double sigma;           // cal/mol
    double t;               // 0.975 quantile of Student's t with R - 1 degrees of freedom
    double low, high;       // the 95 % interval around the pooled energy, cal/mol
};
// `factor` is the energy factor (cal/mol per unit of ln K), `pooled_energy` that of all frames.
spread_error replica_spread_error(const std::vector<range_estimate>& replicas, double pooled_energy,
                                  double factor);

// The error of the pooled energy from the replicas' own g.
struct combined_error {
    int with_g;               // replicas that have a g
    double effective_frames;  // Σ N_r / g_r over them
    double locked_samples;    // Σ L_r / g_r
    double unlocked_samples;  // Σ (N_r - L_r) / g_r
    double sigma;             // cal/mol, where the verdict gives one
    error_verdict verdict;
};
combined_error replica_combined_error(const std::vector<range_estimate>& replicas, double factor);

// The one g that, put into the error of one trajectory with the pooled frames and locked count,
// gives the combined error: N·Var(p) / (p(1 - p)). NaN where no replica has a g.
double one_inefficiency(const std::vector<range_estimate>& replicas);

// Whether the replicas differ more than their errors allow: Q = Σ (E_r - E)² / σ_r² over the
// replicas with a g, E the pooled energy, σ_r the error of replica r from its own frames and
// locked count but with one_inefficiency in place of its own g.
struct replica_test {
    bool defined;  // two replicas with a g at least
    double chi_square;
    int degrees_of_freedom;
    double p_value;  // the upper tail of the chi-square distribution
    bool differ;     // p below 0.05: the replica error is the one to quote
};
replica_test test_replicas(const std::vector<range_estimate>& replicas);

// The p quantile of Student's t distribution with `dof` degrees of freedom, p in (0, 1).
double student_t_quantile(double p, int dof);
// The probability that a chi-square variable with `dof` degrees of freedom exceeds x.
double chi_square_tail(double x, int dof);
