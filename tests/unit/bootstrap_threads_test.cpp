// The bootstrap on threads: the same lock count tables whatever the number of threads, and the
// IONLOCK_THREADS setting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "bootstrap_threads.h"
#include "lock_stats.h"
#include "frame_table.h"
#include "run_state.h"

namespace {

// Fills the lock count table once by calling disp for each resample in turn and again through
// draw_resamples, and expects equal counts; a last test checks how bootstrap_threads reads its
// environment variable. The tests work on the one global state, so the series, points and
// points_in_model have to be in place before anything is drawn. The serial counts are copied out
// before zeroing clears the table for the next run.
class bootstrap_threads_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        state = run_state{};
        zeroing();
    }
    // Runs after a failed assertion too, so a setting can't leak into the next test of the
    // process.
    void TearDown() override { unsetenv("IONLOCK_THREADS"); }
};

// Locked in runs of varying length over `frames` frames.
void fill_frames(int frames)
{
    state.total_points = frames;
    reserve_frames(frames);
    for (int i = 0; i < frames; ++i) {
        // Frames 12 to 14 are locked (4 + 0), 15 and 16 are not (5 + 0), 17 alone is (5 + 1), and
        // 18 to 20 are not (6 + 1).
        bool locked = (i / 3 + i / 17) % 2 == 0;
        state.dist[i][cc_column] = locked ? 8.0 : 12.0;
        state.dist[i][no_column] = 2.0;
    }
}

std::vector<int> counts()
{
    // Two pointers can't form a list of ints, so the braces pick the range constructor, which
    // copies the first state.points counts.
    return {state.distrib_exists, state.distrib_exists + state.points};
}

struct split_case {
    const char* name;
    int frames;
    int points;
    int points_in_model;
};

TEST_F(bootstrap_threads_test, any_number_of_threads_gives_the_counts_of_the_loop_over_disp)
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
        // The 101 resamples leave a remainder of 1, 2 and 3 over 2, 3 and 7 threads.
        for (int threads : {1, 2, 3, 7}) {
            zeroing();
            state.points = c.points;
            state.points_in_model = c.points_in_model;
            draw_resamples(threads);
            EXPECT_EQ(counts(), serial) << threads << " threads";
        }
    }
}

TEST_F(bootstrap_threads_test, a_short_bootstrap_gives_the_same_counts_in_the_calling_thread)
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

TEST_F(bootstrap_threads_test, ionlock_threads_sets_the_count_and_refuses_what_is_not_one)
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
    // Read while the variable is still set but empty; the last check calls again once it is unset.
    int empty = bootstrap_threads();
    unsetenv("IONLOCK_THREADS");
    EXPECT_GE(empty, 1);
    EXPECT_EQ(empty, bootstrap_threads());
}

}  // namespace
