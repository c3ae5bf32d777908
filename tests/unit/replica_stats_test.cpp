// The replica statistics against values from scipy (stats.t.ppf, stats.chi2.sf) and the
// formulas of the report worked in numpy, on replica sets given as (frames, locked, g). The
// chi-square is Σ (E_r - E)² / σ_r² with σ_r from each replica's frames and locked count and
// one g for all, N·Var(p)/(p(1 - p)) with Var(p) the combined error's.
#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>
#include <vector>

#include "replica_stats.h"

namespace {

// 313 K: the energy factor, cal/mol.
constexpr double factor = 313.0 * -1.99;

struct replica {
    int frames, locked;
    double g;  // NaN where one lock state only
};

std::vector<range_estimate> estimates(const std::vector<replica>& replicas)
{
    std::vector<range_estimate> out;
    for (const replica& r : replicas) {
        range_estimate e{};
        e.frames = r.frames;
        e.locked = r.locked;
        e.g = r.g;
        out.push_back(e);
    }
    return out;
}

struct replica_case {
    const char* name;
    std::vector<replica> replicas;
    double pooled_energy;  // cal/mol
    double sigma, low, high;                 // the spread error
    double combined, effective, locked_samples, unlocked_samples;
    error_verdict verdict;
    double chi_square;
    int dof;
    double p_value;
};

std::vector<replica> five()
{
    std::vector<replica> r;
    for (int i = 0; i < 5; ++i) {
        int n = 1000 + 37 * i;
        r.push_back({n, static_cast<int>(n * (0.3 + 0.02 * (i % 5 - 2))), 10.0 + i});
    }
    return r;
}

std::vector<replica> fifty(bool apart)
{
    std::vector<replica> r;
    for (int i = 0; i < 50; ++i)
        r.push_back(apart ? replica{2000, 200 + 20 * i, 1.0} : replica{2000, 600 + i % 3 - 1, 40.0});
    return r;
}

const double none = NAN;

TEST(replica_stats, spread_combined_error_and_chi_square_against_scipy)
{
    const replica_case cases[] = {
        {"two equal replicas", {{100, 30, 2.0}, {100, 30, 2.0}}, 527.7564182993775, 0.0, 527.7564182993775,
         527.7564182993775, 135.9213772912926, 100.0, 30.0, 70.0, error_verdict::given, 0.0, 1, 1.0},
        {"unequal lengths", {{100, 20, 1.0}, {300, 90, 3.0}}, 603.810525055754, 117.15423197492169,
         -884.7751321570603, 2092.3961822685683, 111.82622201483315, 200.0, 50.0, 150.0, error_verdict::given,
         1.4472012389100388, 1, 0.22897756882897122},
        {"one replica all locked", {{200, 200, none}, {200, 50, 4.0}, {100, 40, 2.5}}, -201.04586283888656,
         678.5093014108188, -3120.435760824338, 2718.344035146565, 74.10709223234004, 90.0, 28.5, 61.5,
         error_verdict::given, 51.32454715639304, 1, 7.829052632397651e-13},
        {"one replica with no locked frame", {{150, 0, none}, {250, 100, 5.0}, {250, 60, 1.5}}, 697.1357716626734,
         337.34883494638507, -754.3591139517783, 2148.630657277125, 99.11845380918871, 216.66666666666666, 60.0,
         156.66666666666669, error_verdict::given, 10.024687040602968, 1, 0.0015445591803876248},
        {"five replicas", five(), 524.4459135624378, 41.66063002547781, 408.7774612487435, 640.1143658761321,
         64.4486131695117, 451.2342657342657, 134.36180486180484, 316.87246087246086, error_verdict::given,
         1.6679175721436925, 4, 0.7965368509163467},
        {"fifty replicas, chi-square far below its degrees of freedom", fifty(false), 527.786079058057,
         0.17206743295658228, 527.4402966061253, 528.1318615099887, 27.184523692919853, 2500.0, 749.975, 1750.025,
         error_verdict::given, 0.001963133245668795, 49, 1.0},
        {"fifty replicas, chi-square far above", fifty(true), 399.3162381838063, 56.82395842523448,
         285.1242186068107, 513.5082577608019, 3.947960324658459, 100000.0, 34500.0, 65500.0,
         error_verdict::given, 9392.54525914496, 49, 0.0},
    };
    for (const replica_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<range_estimate> r = estimates(c.replicas);
        spread_error spread = replica_spread_error(r, c.pooled_energy, factor);
        ASSERT_EQ(spread.undefined, nullptr);
        EXPECT_NEAR(spread.sigma, c.sigma, 1e-9 * (1 + c.sigma));
        EXPECT_NEAR(spread.low, c.low, 1e-9 * (1 + std::fabs(c.low)));
        EXPECT_NEAR(spread.high, c.high, 1e-9 * (1 + std::fabs(c.high)));

        combined_error combined = replica_combined_error(r, factor);
        EXPECT_EQ(combined.verdict, c.verdict);
        EXPECT_NEAR(combined.sigma, c.combined, 1e-9 * c.combined);
        EXPECT_NEAR(combined.effective_frames, c.effective, 1e-9 * c.effective);
        EXPECT_NEAR(combined.locked_samples, c.locked_samples, 1e-9 * c.locked_samples);
        EXPECT_NEAR(combined.unlocked_samples, c.unlocked_samples, 1e-9 * c.unlocked_samples);

        // The one g of the test is the g that gives the combined error with the pooled counts.
        int frames = 0, locked = 0;
        for (const replica& x : c.replicas) {
            frames += x.frames;
            locked += x.locked;
        }
        EXPECT_NEAR(std::fabs(factor) * log_ratio_error(one_inefficiency(r), locked, frames), c.combined,
                    1e-9 * c.combined);

        replica_test test = test_replicas(r);
        ASSERT_TRUE(test.defined);
        EXPECT_NEAR(test.chi_square, c.chi_square, 1e-9 * (1 + c.chi_square));
        EXPECT_EQ(test.degrees_of_freedom, c.dof);
        EXPECT_NEAR(test.p_value, c.p_value, 1e-9 * c.p_value + 1e-13);
    }
}

TEST(replica_stats, what_is_not_defined)
{
    struct {
        const char* name;
        std::vector<replica> replicas;
        const char* spread;  // why the spread error is not defined, or nullptr
        bool combined, test;
    } cases[] = {
        {"one replica, whatever its fraction", {{100, 30, 2.0}}, "one replica", true, false},
        {"one replica, every frame locked", {{100, 100, none}}, "one replica", false, false},
        {"no frame locked", {{100, 0, none}, {50, 0, none}}, "no frame locked", false, false},
        {"every frame locked", {{100, 100, none}, {50, 50, none}}, "every frame locked", false, false},
        {"one replica with a g among two", {{100, 100, none}, {100, 30, 2.0}}, nullptr, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<range_estimate> r = estimates(c.replicas);
        spread_error spread = replica_spread_error(r, 0.0, factor);
        if (c.spread == nullptr)
            EXPECT_EQ(spread.undefined, nullptr);
        else
            EXPECT_STREQ(spread.undefined, c.spread);
        EXPECT_EQ(replica_combined_error(r, factor).verdict != error_verdict::not_defined, c.combined);
        EXPECT_EQ(test_replicas(r).defined, c.test);
    }
}

// The refusal rule on the sums of independent frames: below 2 of either state, refused; below 5,
// given with a caution.
TEST(replica_stats, the_refusal_rule_applies_to_the_sums_over_replicas)
{
    struct {
        std::vector<replica> replicas;
        error_verdict verdict;
    } cases[] = {
        {{{100, 10, 10.0}, {100, 9, 10.0}}, error_verdict::refused},    // 1.9 locked
        {{{100, 10, 10.0}, {100, 10, 10.0}}, error_verdict::cautioned},  // 2.0 locked
        {{{100, 25, 10.0}, {100, 24, 10.0}}, error_verdict::cautioned},  // 4.9 locked
        {{{100, 25, 10.0}, {100, 25, 10.0}}, error_verdict::given},      // 5.0 locked
        {{{100, 90, 10.0}, {100, 91, 10.0}}, error_verdict::refused},    // 1.9 unlocked
    };
    for (const auto& c : cases)
        EXPECT_EQ(replica_combined_error(estimates(c.replicas), factor).verdict, c.verdict);
}

TEST(replica_stats, student_t_quantiles_and_chi_square_tails_against_scipy)
{
    struct {
        int dof;
        double q975, q60;
    } t[] = {
        {1, 12.706204736432095, 0.32491969623407446}, {2, 4.302652729911275, 0.2886751346880066},
        {4, 2.7764451051977987, 0.2707222947059493},  {9, 2.2621571627409915, 0.26095533647391045},
        {49, 2.009575234489209, 0.2547270255554159},  {1000, 1.9623390808264074, 0.25341451583949864},
    };
    // scipy's t.ppf is good to about 1e-9: its own t.cdf puts the quantiles found here closer
    // to 0.975 and 0.6 than its ppf's (and for 2 degrees of freedom, whose 0.6 quantile is
    // 1/sqrt(12), the value here is that to the last digit).
    for (const auto& c : t) {
        EXPECT_NEAR(student_t_quantile(0.975, c.dof), c.q975, 2e-9 * c.q975) << c.dof;
        EXPECT_NEAR(student_t_quantile(0.6, c.dof), c.q60, 1e-9 * c.q60) << c.dof;
        EXPECT_NEAR(student_t_quantile(0.4, c.dof), -c.q60, 1e-9 * c.q60) << c.dof;
    }
    EXPECT_NEAR(student_t_quantile(0.6, 2), 1 / std::sqrt(12.0), 1e-15);
    struct {
        double x;
        int dof;
        double tail;
    } chi[] = {
        {0.5, 1, 0.47950012218695337},   {3.84, 1, 0.05004352124870519}, {100, 49, 2.3646111089850406e-05},
        {10, 49, 0.999999999638892},     {60, 49, 0.1348643465253207},   {1e-3, 3, 0.9999915920809419},
        {200, 4, 3.75727673578106e-42},
    };
    for (const auto& c : chi)
        EXPECT_NEAR(chi_square_tail(c.x, c.dof), c.tail, 1e-9 * c.tail) << c.x << " on " << c.dof;
    // As many degrees of freedom as the frames allow replicas, where the series and the continued
    // fraction need thousands of terms near x = dof. The front factor's exponent is a difference
    // of numbers near 10^8, good to about 1e-8 of the result.
    std::remove_reference_t<decltype(chi[0])> huge[] = {
        {1e6, 1000000, 0.4998119368033945},
        {1e7, 10000000, 0.4999405291960622},
        {1.001e7, 10000000, 0.012693185164478446},
        {9.99e6, 10000000, 0.9873458681142244},
    };
    for (const auto& c : huge)
        EXPECT_NEAR(chi_square_tail(c.x, c.dof), c.tail, 1e-6 * c.tail) << c.x << " on " << c.dof;
}

}  // namespace
