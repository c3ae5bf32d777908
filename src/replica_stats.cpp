// Replicas against each other: the ratio estimator over clusters for the spread, the delta
// method for the energy, and the chi-square of their energies against their errors with one g.
#include "replica_stats.h"

#include <cmath>

namespace {

constexpr double tiny = 1e-300;
constexpr double epsilon = 1e-15;
constexpr int max_iterations = 1000;
// Near x = a the terms of the incomplete gamma function fall off as exp(-n^2 / 2a): about
// sqrt(2a ln(1/epsilon)) of them, some 19000 for the 10^7 replicas the frames allow.
constexpr int max_gamma_terms = 1'000'000;

bool has_g(const range_estimate& r)
{
    return std::isfinite(r.g);
}

struct pooled {
    double frames, locked, p;
};

pooled pool(const std::vector<range_estimate>& replicas)
{
    double frames = 0, locked = 0;
    for (const range_estimate& r : replicas) {
        frames += r.frames;
        locked += r.locked;
    }
    return {frames, locked, locked / frames};
}

// The regularized upper incomplete gamma function Q(a, x): by its series below a + 1, by its
// continued fraction above (Numerical Recipes, 6.2).
double gamma_q(double a, double x)
{
    if (!(x > 0))
        return 1.0;
    double front = std::exp(-x + a * std::log(x) - std::lgamma(a));
    if (x < a + 1) {
        double term = 1 / a;
        double sum = term;
        for (int n = 1; n < max_gamma_terms; ++n) {
            term *= x / (a + n);
            sum += term;
            if (std::fabs(term) < std::fabs(sum) * epsilon)
                break;
        }
        return 1 - sum * front;
    }
    double b = x + 1 - a;
    double c = 1 / tiny;
    double d = 1 / b;
    double h = d;
    for (int i = 1; i < max_gamma_terms; ++i) {
        double an = -i * (i - a);
        b += 2;
        d = an * d + b;
        if (std::fabs(d) < tiny)
            d = tiny;
        c = b + an / c;
        if (std::fabs(c) < tiny)
            c = tiny;
        d = 1 / d;
        double step = d * c;
        h *= step;
        if (std::fabs(step - 1) < epsilon)
            break;
    }
    return front * h;
}

// The continued fraction of the incomplete beta function (Numerical Recipes, 6.4).
double beta_fraction(double a, double b, double x)
{
    double c = 1;
    double d = 1 - (a + b) * x / (a + 1);
    if (std::fabs(d) < tiny)
        d = tiny;
    d = 1 / d;
    double h = d;
    for (int m = 1; m < max_iterations; ++m) {
        double m2 = 2.0 * m;
        double aa = m * (b - m) * x / ((a - 1 + m2) * (a + m2));
        d = 1 + aa * d;
        d = std::fabs(d) < tiny ? 1 / tiny : 1 / d;
        c = 1 + aa / c;
        if (std::fabs(c) < tiny)
            c = tiny;
        h *= d * c;
        aa = -(a + m) * (a + b + m) * x / ((a + m2) * (a + 1 + m2));
        d = 1 + aa * d;
        d = std::fabs(d) < tiny ? 1 / tiny : 1 / d;
        c = 1 + aa / c;
        if (std::fabs(c) < tiny)
            c = tiny;
        double step = d * c;
        h *= step;
        if (std::fabs(step - 1) < epsilon)
            break;
    }
    return h;
}

// The regularized incomplete beta function I_x(a, b).
double incomplete_beta(double a, double b, double x)
{
    if (x <= 0)
        return 0;
    if (x >= 1)
        return 1;
    double front = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x)
                            + b * std::log(1 - x));
    if (x < (a + 1) / (a + b + 2))
        return front * beta_fraction(a, b, x) / a;
    return 1 - front * beta_fraction(b, a, 1 - x) / b;
}

double student_t_cdf(double t, int dof)
{
    double nu = dof;
    double tail = 0.5 * incomplete_beta(nu / 2, 0.5, nu / (nu + t * t));
    return t >= 0 ? 1 - tail : tail;
}

}  // namespace

double student_t_quantile(double p, int dof)
{
    if (p < 0.5)
        return -student_t_quantile(1 - p, dof);
    double low = 0, high = 1;
    while (student_t_cdf(high, dof) < p && high < 1e300)
        high *= 2;
    // Halving the bracket until it holds no double between its ends.
    for (int i = 0; i < 2000 && low < high; ++i) {
        double middle = low + (high - low) / 2;
        if (middle <= low || middle >= high)
            break;
        (student_t_cdf(middle, dof) < p ? low : high) = middle;
    }
    return high;
}

double chi_square_tail(double x, int dof)
{
    return gamma_q(dof / 2.0, x / 2);
}

spread_error replica_spread_error(const std::vector<range_estimate>& replicas, double pooled_energy,
                                  double factor)
{
    spread_error e{};
    int r = static_cast<int>(replicas.size());
    pooled all = pool(replicas);
    if (r == 1)
        e.undefined = "one replica";
    else if (all.locked == 0)
        e.undefined = "no frame locked";
    else if (all.locked == all.frames)
        e.undefined = "every frame locked";
    if (e.undefined != nullptr)
        return e;
    double squares = 0;
    for (const range_estimate& x : replicas) {
        double off = x.locked - all.p * x.frames;
        squares += off * off;
    }
    double variance = r / (r - 1.0) * squares / (all.frames * all.frames);
    e.sigma = std::fabs(factor) * std::sqrt(variance) / (all.p * (1 - all.p));
    e.t = student_t_quantile(0.975, r - 1);
    e.low = pooled_energy - e.t * e.sigma;
    e.high = pooled_energy + e.t * e.sigma;
    return e;
}

combined_error replica_combined_error(const std::vector<range_estimate>& replicas, double factor)
{
    combined_error e{};
    e.verdict = error_verdict::not_defined;
    pooled all = pool(replicas);
    double variance = 0;
    for (const range_estimate& x : replicas) {
        if (!has_g(x))
            continue;
        ++e.with_g;
        e.effective_frames += x.frames / x.g;
        e.locked_samples += x.locked / x.g;
        e.unlocked_samples += (x.frames - x.locked) / x.g;
        variance += x.g * x.locked * (x.frames - x.locked) / static_cast<double>(x.frames);
    }
    if (e.with_g == 0)
        return e;
    variance /= all.frames * all.frames;
    e.verdict = judge_error(e.locked_samples, e.unlocked_samples);
    e.sigma = std::fabs(factor) * std::sqrt(variance) / (all.p * (1 - all.p));
    return e;
}

double one_inefficiency(const std::vector<range_estimate>& replicas)
{
    pooled all = pool(replicas);
    double variance = 0;
    int with_g = 0;
    for (const range_estimate& x : replicas) {
        if (!has_g(x))
            continue;
        ++with_g;
        variance += x.g * x.locked * (x.frames - x.locked) / static_cast<double>(x.frames);
    }
    if (with_g == 0)
        return NAN;
    variance /= all.frames * all.frames;
    return all.frames * variance / (all.p * (1 - all.p));
}

replica_test test_replicas(const std::vector<range_estimate>& replicas)
{
    replica_test test{};
    pooled all = pool(replicas);
    // Each replica's own g is noisy and biased low, and a replica whose g came out low would
    // weigh in with too small an error: the test takes one g for all, that of the combined error.
    double g = one_inefficiency(replicas);
    double pooled_log = std::log(all.locked / (all.frames - all.locked));
    int with_g = 0;
    for (const range_estimate& x : replicas) {
        if (!has_g(x))
            continue;
        ++with_g;
        // (E_r - E)² / σ_r², the energies' common factor divided out: σ_r of ln K from the
        // replica's own frames and locked count, with the one g.
        double off = std::log(static_cast<double>(x.locked) / (x.frames - x.locked)) - pooled_log;
        double sigma = log_ratio_error(g, x.locked, x.frames);
        test.chi_square += off * off / (sigma * sigma);
    }
    test.defined = with_g >= 2;
    test.degrees_of_freedom = with_g - 1;
    if (test.defined)
        test.p_value = chi_square_tail(test.chi_square, test.degrees_of_freedom);
    test.differ = test.defined && test.p_value < 0.05;
    return test;
}
