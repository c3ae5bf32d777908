// The packed lock flags: each kept frame's verdict at its place, on any number of threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "frame_table.h"
#include "lock_flags.h"
#include "run_state.h"

namespace {

struct pack_case {
    const char* name;
    std::vector<int> lengths;  // of the series, back to back; empty: the one of total_points
    int total_points;
    int first_frame;
};

TEST(lock_flags, every_kept_frame_packed_at_its_place_on_any_number_of_threads)
{
    // Large enough to be packed on threads, with series that start and end inside words.
    const pack_case cases[] = {
        {"one trajectory", {}, 400'003, 0},
        {"one trajectory from frame 70", {}, 300'000, 70},
        {"replicas", {70'001, 65, 131'073, 1, 99'999}, 0, 0},
        {"replicas from frame 3", {70'001, 65, 131'073, 4, 99'999}, 0, 3},
        {"a small trajectory", {}, 1000, 5},
    };
    std::srand(11);
    for (const pack_case& c : cases) {
        for (const char* threads : {"1", "2", "7", "64"}) {
            SCOPED_TRACE(std::string(c.name) + ", threads " + threads);
            setenv("IONLOCK_THREADS", threads, 1);
            state = run_state{};
            state.cc_ref = 9.0;
            state.no_ref = 3.0;
            state.first_frame = c.first_frame;
            int frames = c.total_points;
            for (int first = 0; int length : c.lengths) {
                state.series.push_back({first, length});
                first += length;
                frames = first;
            }
            state.total_points = c.lengths.empty() ? c.total_points : 0;
            reserve_frames(frames);
            for (int i = 0; i < frames; ++i) {
                int r = std::rand();
                state.dist[i][cc_column] = r % 97 == 0 ? std::nan("") : (r % 3 == 0 ? 12.0 : 9.0);
                state.dist[i][no_column] = (r / 3) % 2 == 0 ? 3.0 : 3.5;
            }
            std::vector<frame_range> series = state.series;
            if (series.empty())
                series.push_back({0, c.total_points});

            int locked = pack_lock_flags();
            int kept = 0;
            int expected_locked = 0;
            int wrong = 0;
            for (const frame_range& s : series) {
                for (int i = c.first_frame; i < s.count; ++i, ++kept) {
                    bool want = is_locked(state.dist[s.first + i]);
                    expected_locked += want;
                    if (frame_locked(static_cast<std::uint32_t>(kept)) != want && wrong++ < 5)
                        ADD_FAILURE() << "kept frame " << kept;
                }
            }
            EXPECT_EQ(kept_frames, kept);
            EXPECT_EQ(locked, expected_locked);
            for (int bit = kept; bit < static_cast<int>(lock_bits.size()) * 64; ++bit)
                ASSERT_FALSE(frame_locked(static_cast<std::uint32_t>(bit))) << "past the last frame, bit " << bit;
        }
    }
    unsetenv("IONLOCK_THREADS");
}

}  // namespace
