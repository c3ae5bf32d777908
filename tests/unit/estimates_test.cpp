// The lock criterion as stage 3 counts it, the energy of a lock ratio and the statistics of
// resampled energies.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "estimates.h"
#include "frame_table.h"
#include "frames_of.h"
#include "lock_flags.h"
#include "range_estimate.h"
#include "run_state.h"

namespace {

// Edge cases of the estimates are driven through the global run state, with signed zeros,
// infinities and NaN checked as closely as ordinary values. A test changes the references,
// temperature or counts there, then calls the function that reads them; time_step_of gets its
// input as arguments. The fixture puts the default state back before each test and reserves one
// frame, as locked_as_read stores at frame 0 only.
class estimates : public ::testing::Test {
protected:
    void SetUp() override
    {
        state = run_state{};
        zeroing();
        reserve_frames(1);
    }
};

TEST_F(estimates, frame_is_locked_up_to_and_including_both_references)
{
    // Each row that isn't locked fails on one distance alone, so both must pass. NaN compares
    // false with any reference, so "not above" in place of "at or below" would lock it.
    struct {
        double cc, no;
        bool locked;
    } frames[] = {
        {9.0, 3.0, true},
        {8.999, 2.999, true},
        {9.001, 3.0, false},
        {9.0, 3.001, false},
        {NAN, 1.0, false},
        {1.0, NAN, false},
    };
    for (const auto& f : frames) {
        EXPECT_EQ(locked_as_read(f.cc, f.no), f.locked) << f.cc << ", " << f.no;
    }
}

TEST_F(estimates, reference_that_is_not_a_number_locks_nothing)
{
    // Set before the call, because frame_setter takes the references from the state when it is
    // made.
    state.no_ref = NAN;
    EXPECT_FALSE(locked_as_read(1.0, 1.0));
}

TEST_F(estimates, energy_of_the_lock_ratio_at_313_K)
{
    // K is locked over unlocked frames, and a negative factor multiplies ln K: -622.87 · ln(1/3) =
    // 684.29.
    EXPECT_NEAR(energy_of(1, 4), 684.29, 0.005);  // K = 1/3
    EXPECT_EQ(energy_of(2, 4), 0.0);
    EXPECT_TRUE(std::signbit(energy_of(2, 4))) << "ln 1 times a negative factor is -0";
    EXPECT_EQ(energy_of(0, 4), INFINITY);
    EXPECT_EQ(energy_of(4, 4), -INFINITY);
    EXPECT_TRUE(std::isnan(energy_of(0, 0)));
}

TEST_F(estimates, energy_at_zero_kelvin_turns_the_infinite_cases_into_nan)
{
    // The factor becomes zero, and zero times an infinite logarithm is NaN.
    state.temp = 0.0;
    EXPECT_TRUE(std::isnan(energy_of(0, 4)));
    EXPECT_TRUE(std::isnan(energy_of(4, 4)));
}

struct spread_case {
    const char* name;
    std::vector<int> counts;
    int points_in_model;
    double mean;  // cal/mol; NaN where not a number is expected
    double sd;
};

TEST_F(estimates, resampled_energy_statistics)
{
    // Of 250 frames, 100, 125 and 150 locked give 252.55, -0 and -252.55: mean 0, and sd 252.55
    // over n - 1 = 2. An infinite energy makes the sd NaN through inf - inf, a single resample
    // through 0/0. With -5 frames K is 0/-5 = -0, whose logarithm is -inf.
    const spread_case cases[] = {
        {"counts 100, 125, 150", {100, 125, 150}, 250, 0.0, 252.55},
        {"all equal", {50, 50, 50, 50}, 250, 863.48, 0.0},
        {"a count of 0", {0, 125, 150}, 250, INFINITY, NAN},
        {"a count of all frames", {250, 125, 100}, 250, -INFINITY, NAN},
        {"a single resample", {100}, 250, 252.55, NAN},
        {"no frame drawn", {0, 0}, 0, NAN, NAN},
        {"negative frames drawn", {0, 0}, -5, INFINITY, NAN},
    };
    for (const spread_case& c : cases) {
        SCOPED_TRACE(c.name);
        state.points = static_cast<int>(c.counts.size());
        state.points_in_model = c.points_in_model;
        // Counts of a longer case stay behind those of a shorter one, so state.points must bound
        // what is read.
        for (std::size_t i = 0; i < c.counts.size(); ++i)
            state.distrib_exists[i] = c.counts[i];
        energy_spread spread = resampled_energy();
        if (std::isnan(c.mean))
            EXPECT_TRUE(std::isnan(spread.mean));
        else if (std::isinf(c.mean))
            EXPECT_EQ(spread.mean, c.mean);
        else
            EXPECT_NEAR(spread.mean, c.mean, 0.01);
        if (std::isnan(c.sd))
            EXPECT_TRUE(std::isnan(spread.sd));
        else
            EXPECT_NEAR(spread.sd, c.sd, 0.01);
    }
}

TEST_F(estimates, half_of_the_frames_in_every_resample_gives_a_negative_zero_mean)
{
    state.points = 3;
    state.points_in_model = 250;
    for (int i = 0; i < 3; ++i)
        state.distrib_exists[i] = 125;
    energy_spread spread = resampled_energy();
    EXPECT_EQ(spread.mean, 0.0);
    // EXPECT_EQ takes -0 and 0 as equal, hence the separate sign check; adding -0 to a sum begun
    // at +0 would lose the sign.
    EXPECT_TRUE(std::signbit(spread.mean));
    EXPECT_EQ(spread.sd, 0.0);
}

TEST_F(estimates, no_resample_or_a_negative_count_of_them)
{
    // The mean is 0/0, while the sd is the root of 0/(0 - 1) = -0, which is -0 again.
    state.points = 0;
    energy_spread none = resampled_energy();
    EXPECT_TRUE(std::isnan(none.mean));
    EXPECT_EQ(none.sd, 0.0);
    EXPECT_TRUE(std::signbit(none.sd));

    state.points = -4;
    energy_spread negative = resampled_energy();
    EXPECT_EQ(negative.mean, 0.0);
    EXPECT_FALSE(std::signbit(negative.mean));
    EXPECT_TRUE(std::signbit(negative.sd));
}

// A step is known where it is above 0 and finite: the report then gives times, and the summary
// the step and its unit; otherwise neither gives either.
TEST_F(estimates, a_time_step_is_known_above_zero_and_finite)
{
    const struct {
        double step;
        bool known;
    } steps[] = {{0.2, true}, {1e-300, true}, {1e300, true}, {0.0, false}, {-0.0, false},
                 {-0.2, false}, {INFINITY, false}, {-INFINITY, false}, {NAN, false}};
    for (const auto& s : steps) {
        run_time_step step = time_step_of(s.step, "ps");
        EXPECT_EQ(step.known, s.known) << s.step;
        if (s.known) {
            EXPECT_EQ(step.step, s.step);
            EXPECT_EQ(step.unit, "ps");
        } else {
            EXPECT_TRUE(std::isnan(step.step)) << s.step;
            EXPECT_EQ(step.unit, "") << s.step;
        }
    }
}

}  // namespace
