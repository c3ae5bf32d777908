// The bootstrap: the counts of rand() modulo the frame count, the same lock count tables
// whatever the number of threads, the IONLOCK_THREADS setting, and the table's reset.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "bootstrap.h"
#include "frame_table.h"
#include "frames_of.h"
#include "lock_flags.h"
#include "run_state.h"
#include "thread_count.h"

namespace {

class bootstrap_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        state = run_state{};
        zeroing();
        reserve_frames(1);
    }
    void TearDown() override { unsetenv("IONLOCK_THREADS"); }
};

// Locked in runs of varying length over `frames` frames.
void fill_frames(int frames)
{
    state.total_points = frames;
    reserve_frames(frames);
    frame_setter set_frame;
    for (int i = 0; i < frames; ++i) {
        bool locked = (i / 3 + i / 17) % 2 == 0;
        set_frame(i, locked ? 8.0 : 12.0, 2.0);
    }
    pack_lock_flags();
}

std::vector<int> counts()
{
    return {state.distrib_exists, state.distrib_exists + state.points};
}

struct split_case {
    const char* name;
    int frames;
    int points;
    int points_in_model;
};

TEST_F(bootstrap_test, any_number_of_threads_gives_the_counts_of_the_loop_over_disp)
{
    // Each at least threaded_draws draws, so that the threads are started.
    const split_case cases[] = {
        {"the example's size", 50000, 5000, 2000},
        {"resamples that don't split evenly", 1000, 101, 99'011},
        {"fewer resamples than threads", 7, 3, 3'333'334},
        {"resamples longer than a block of draws", 4096, 2000, 5001},
    };
    for (const split_case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(static_cast<long long>(c.points) * c.points_in_model, threaded_draws);
        zeroing();
        fill_frames(c.frames);
        state.points = c.points;
        state.points_in_model = c.points_in_model;
        for (int r = 0; r < c.points; ++r)
            disp(r);
        std::vector<int> serial = counts();
        for (int threads : {1, 2, 3, 7}) {
            zeroing();
            state.points = c.points;
            state.points_in_model = c.points_in_model;
            draw_resamples(threads);
            EXPECT_EQ(counts(), serial) << threads << " threads";
        }
    }
}

TEST_F(bootstrap_test, a_short_bootstrap_gives_the_same_counts_in_the_calling_thread)
{
    fill_frames(1000);
    state.points = 300;
    state.points_in_model = 250;
    for (int r = 0; r < state.points; ++r)
        disp(r);
    std::vector<int> serial = counts();
    zeroing();
    draw_resamples(7);
    EXPECT_EQ(counts(), serial);
}

TEST_F(bootstrap_test, ionlock_threads_sets_the_count_and_refuses_what_is_not_one)
{
    struct {
        const char* value;
        int threads;  // 0: refused
    } settings[] = {
        {"1", 1}, {"7", 7}, {"1024", 1024}, {"007", 7},
        {"0", 0}, {"1025", 0}, {"-2", 0}, {"+2", 0}, {" 2", 0}, {"2 ", 0}, {"2x", 0}, {"abc", 0},
        {"99999999999999999999", 0},
    };
    for (const auto& s : settings) {
        setenv("IONLOCK_THREADS", s.value, 1);
        EXPECT_EQ(bootstrap_threads(), s.threads) << "IONLOCK_THREADS='" << s.value << "'";
    }
    // Empty is as if unset: the CPUs the process may run on, at least one.
    setenv("IONLOCK_THREADS", "", 1);
    int empty = bootstrap_threads();
    unsetenv("IONLOCK_THREADS");
    EXPECT_GE(empty, 1);
    EXPECT_EQ(empty, bootstrap_threads());
}

// Zeroing gives the counts' whole pages back rather than writing them: every count, those of
// the partial pages at both ends among them, must read 0 after it.
TEST_F(bootstrap_test, zeroing_clears_every_count)
{
    for (int i : {0, 1, 1023, 1024, 1025, 25000, max_resamples - 1025, max_resamples - 2, max_resamples - 1})
        state.distrib_exists[i] = i + 1;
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

TEST_F(bootstrap_test, resample_of_a_single_frame_counts_none_or_all_of_its_draws)
{
    state.total_points = 1;
    state.points_in_model = 7;
    frame_setter set_frame;
    set_frame(0, 5.0, 2.0);
    pack_lock_flags();
    disp(0);
    disp(1);
    EXPECT_EQ(state.distrib_exists[0], 7);
    EXPECT_EQ(state.distrib_exists[1], 7);

    // A bootstrap takes the flags as they were packed when it starts.
    set_frame(0, 5.0, 3.5);
    pack_lock_flags();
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
TEST_F(bootstrap_test, the_counts_are_those_of_rand_modulo_the_frame_count)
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
        frame_setter set_frame;
        for (int i = 0; i < c.frames; ++i) {
            bool locked = (i / 3 + i / 17) % 2 == 0 || c.frames == 1;
            set_frame(i, locked ? 8.0 : (i % 5 == 0 ? std::nan("") : 12.0), locked ? 3.0 : 2.0);
        }
        pack_lock_flags();
        for (int r = 0; r < c.points; ++r)
            disp(r);

        std::srand(1);
        for (int r = 0; r < c.points; ++r) {
            int expected = 0;
            for (int k = 0; k < c.points_in_model; ++k)
                if (is_locked(state.frame_flags[std::rand() % c.frames]))
                    ++expected;
            EXPECT_EQ(state.distrib_exists[r], expected) << c.name << ", resample " << r;
        }
    }
}

}  // namespace
