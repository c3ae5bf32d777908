// The lock criterion, the energy of a lock ratio and the statistics of resampled energies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "frame_table.h"
#include "lock_flags.h"
#include "lock_stats.h"
#include "run_state.h"

namespace {

// Checks the lock test on one frame's two distances, the energy computed from a count of locked
// frames, and the mean and sd of that energy over resamples. The code under test works on one
// global state, so every test begins with it reset, its counts zeroed and room for one frame; a
// test with more frames must reserve them before it fills the table. Some tests write the resample
// counts by hand and ask only for the statistics, others let disp draw them from the frame table.
// Signs of zero, infinities and NaN are part of the expected results.
class lock_stats : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests rely on the values this restores: references of 9.0 and 3.0 and a temperature
        // of 313 K.
        state = run_state{};
        zeroing();
        reserve_frames(1);
    }
};

TEST_F(lock_stats, frame_is_locked_up_to_and_including_both_references)
{
    // Each limit is passed on its own while the other distance still locks, so a test that looked
    // at one distance only would fail a row. A NaN compares false with any limit and so leaves its
    // frame unlocked.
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
        const double frame[2] = {f.cc, f.no};
        EXPECT_EQ(is_locked(frame), f.locked) << f.cc << ", " << f.no;
    }
}

TEST_F(lock_stats, reference_that_is_not_a_number_locks_nothing)
{
    state.no_ref = NAN;
    const double frame[2] = {1.0, 1.0};
    EXPECT_FALSE(is_locked(frame));
}

TEST_F(lock_stats, energy_of_the_lock_ratio_at_313_K)
{
    // 1 locked of 4 gives K = 1/(4 - 1), and -1.99 * 313 * ln(1/3) = 684.29.
    EXPECT_NEAR(energy_of(1, 4), 684.29, 0.005);  // K = 1/3
    EXPECT_EQ(energy_of(2, 4), 0.0);
    EXPECT_TRUE(std::signbit(energy_of(2, 4))) << "ln 1 times a negative factor is -0";
    // No locked frame makes K = 0 and ln K = -inf, which the negative factor turns to +inf; all
    // locked divides by zero and gives -inf; 0 of 0 is NaN from the start.
    EXPECT_EQ(energy_of(0, 4), INFINITY);
    EXPECT_EQ(energy_of(4, 4), -INFINITY);
    EXPECT_TRUE(std::isnan(energy_of(0, 0)));
}

TEST_F(lock_stats, energy_at_zero_kelvin_turns_the_infinite_cases_into_nan)
{
    // At 0 K the factor is zero, and zero times an infinite logarithm is NaN.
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

TEST_F(lock_stats, resampled_energy_statistics)
{
    // With 250 draws, counts of 100, 125 and 150 give energies of 252.55, 0 and -252.55: mean 0,
    // and sd sqrt(2 * 252.55² / 2) = 252.55 with n - 1 below. One resample makes that divisor 0,
    // hence 0/0, and an infinite mean leaves inf - inf in the deviations.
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
        // The counts are set directly, without disp, so that the statistics are tested apart from
        // the random draws.
        for (std::size_t i = 0; i < c.counts.size(); ++i)
            state.distrib_exists[i] = c.counts[i];
        energy_spread spread = resampled_energy();
        // NaN equals nothing, itself included, and inf - inf is NaN, so neither can go through
        // EXPECT_NEAR.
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

TEST_F(lock_stats, half_of_the_frames_in_every_resample_gives_a_negative_zero_mean)
{
    state.points = 3;
    state.points_in_model = 250;
    for (int i = 0; i < 3; ++i)
        state.distrib_exists[i] = 125;
    // Each energy is -0 here. The mean keeps that sign only if the sum doesn't start from +0, as
    // +0 + -0 is +0.
    energy_spread spread = resampled_energy();
    EXPECT_EQ(spread.mean, 0.0);
    EXPECT_TRUE(std::signbit(spread.mean));
    EXPECT_EQ(spread.sd, 0.0);
}

// Zeroing gives the counts' whole pages back rather than writing them: every count, those of
// the partial pages at both ends among them, must read 0 after it.
TEST_F(lock_stats, zeroing_clears_every_count)
{
    // With 4-byte counts and pages of 4096 bytes, 1024 counts fill a page, so these indices lie
    // around page boundaries and at both ends of the array. Storing i + 1 keeps index 0 nonzero
    // too.
    for (int i : {0, 1, 1023, 1024, 1025, 25000, max_resamples - 1025, max_resamples - 2, max_resamples - 1})
        state.distrib_exists[i] = i + 1;
    // A step of 97 leaves at least ten nonzero counts in any 1024 in a row, so a page that was
    // skipped shows.
    for (int i = 0; i < max_resamples; i += 97)
        state.distrib_exists[i] = 7;
    zeroing();
    int nonzero = 0;
    for (int count : state.distrib_exists)
        nonzero += count != 0;
    EXPECT_EQ(nonzero, 0);
    // And they take new counts as any memory does.
    state.distrib_exists[30000] = 5;
    EXPECT_EQ(state.distrib_exists[30000], 5);
}

TEST_F(lock_stats, no_resample_or_a_negative_count_of_them)
{
    state.points = 0;
    energy_spread none = resampled_energy();
    EXPECT_TRUE(std::isnan(none.mean));
    EXPECT_EQ(none.sd, 0.0);
    // The zero sum of squares is divided by 0 - 1, which gives -0, and the square root of -0 is
    // -0.
    EXPECT_TRUE(std::signbit(none.sd));

    state.points = -4;
    energy_spread negative = resampled_energy();
    EXPECT_EQ(negative.mean, 0.0);
    EXPECT_FALSE(std::signbit(negative.mean));
    EXPECT_TRUE(std::signbit(negative.sd));
}

TEST_F(lock_stats, resample_of_a_single_frame_counts_none_or_all_of_its_draws)
{
    // With one frame every draw is frame 0, whatever rand() returns, so a count can only be 0 or
    // all 7 draws.
    state.total_points = 1;
    state.points_in_model = 7;
    state.dist[0][cc_column] = 5.0;
    state.dist[0][no_column] = 2.0;
    disp(0);
    disp(1);
    EXPECT_EQ(state.distrib_exists[0], 7);
    EXPECT_EQ(state.distrib_exists[1], 7);

    // A bootstrap takes the table as it stands at its first resample.
    state.dist[0][no_column] = 3.5;
    state.distrib_exists[0] = 0;
    state.distrib_exists[1] = 0;
    disp(0);
    disp(1);
    EXPECT_EQ(state.distrib_exists[0], 0);
    EXPECT_EQ(state.distrib_exists[1], 0);
}

struct bootstrap_case {
    const char* name;
    int frames;
    int points;
    int points_in_model;
};

// Each count is what rand() % frames and the lock test give, draw by draw, which is how the
// bootstrap has always been defined.
TEST_F(lock_stats, the_counts_are_those_of_rand_modulo_the_frame_count)
{
    const bootstrap_case cases[] = {
        {"one frame", 1, 3, 250},
        {"two frames", 2, 4, 250},
        {"three frames", 3, 4, 251},
        {"seven frames", 7, 10, 1000},
        {"a thousand frames", 1000, 30, 250},
        {"a power of two", 4096, 20, 500},
        {"one short of the longest series", max_series_values - 1, 20, 2000},
        {"the longest series", max_series_values, 20, 2000},
        {"no draws", 1000, 5, 0},
        {"a negative draw count", 1000, 5, -3},
    };
    for (const bootstrap_case& c : cases) {
        zeroing();
        state.total_points = c.frames;
        state.points = c.points;
        state.points_in_model = c.points_in_model;
        reserve_frames(c.frames);
        // Locked in runs of varying length, with NaN distances among the unlocked frames.
        for (int i = 0; i < c.frames; ++i) {
            // Frames 0 to 2 are locked, 3 to 5 not, 6 to 8 locked again; the i / 17 term shifts
            // the pattern, as at frame 17, where 5 + 1 is even. Frame 5 is unlocked and a multiple
            // of 5, so its first distance is NaN.
            bool locked = (i / 3 + i / 17) % 2 == 0 || c.frames == 1;
            state.dist[i][0] = locked ? 8.0 : (i % 5 == 0 ? std::nan("") : 12.0);
            state.dist[i][1] = locked ? 3.0 : 2.0;
        }
        for (int r = 0; r < c.points; ++r)
            disp(r);

        // The replay runs through one sequence from seed 1 for all resamples, without seeding
        // again between them. Nothing seeds before the disp calls above, though the case before
        // has moved rand() on, so the bootstrap must itself begin at that sequence.
        std::srand(1);
        for (int r = 0; r < c.points; ++r) {
            int expected = 0;
            for (int k = 0; k < c.points_in_model; ++k)
                if (is_locked(state.dist[std::rand() % c.frames]))
                    ++expected;
            EXPECT_EQ(state.distrib_exists[r], expected) << c.name << ", resample " << r;
        }
    }
}

}  // namespace
