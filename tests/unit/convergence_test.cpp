// The points of -conv against each part estimated alone: the first and the last floor(k N / 20)
// frames of a range, with the g of those frames only, bit for bit, wherever the range starts in
// its words and however long it is; the pooled set against the parts' pooled energy and
// combined error; the times.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bits_of.h"
#include "convergence.h"
#include "packed_flags.h"
#include "range_estimate.h"
#include "replica_stats.h"
#include "run_state.h"

namespace {

class convergence : public ::testing::Test {
protected:
    void SetUp() override
    {
        state = run_state{};
        zeroing();
    }
};

// A two-state lock that leaves each state with probability 1/stay a frame.
std::string markov(int frames, int stay, unsigned seed)
{
    std::mt19937 draw(seed);
    std::string flags;
    char now = draw() % 2 == 0 ? '1' : '0';
    for (int i = 0; i < frames; ++i) {
        flags += now;
        if (draw() % static_cast<unsigned>(stay) == 0)
            now = now == '1' ? '0' : '1';
    }
    return flags;
}

double error_of(const range_estimate& e)
{
    return has_error(e.verdict) ? e.error : NAN;
}

void expect_value(const convergence_value& got, const range_estimate& alone)
{
    EXPECT_EQ(bits_of(got.energy), bits_of(alone.energy));
    EXPECT_EQ(bits_of(got.error), bits_of(error_of(alone)));
}

TEST_F(convergence, each_part_as_its_frames_alone)
{
    struct {
        int frames, stay, first;
    } cases[] = {
        {7, 2, 0},       // fewer frames than points: parts of no frame
        {20, 3, 5},      // a frame a part
        {64, 4, 63},     // one word's worth, from the last frame of a word
        {65, 4, 64},
        {1237, 25, 3},   // 20 divides no count of frames of a part
        {3001, 40, 100},
        {50000, 300, 17},  // long enough for the lags to be summed on threads
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames from frame " + std::to_string(c.first));
        std::string table = markov(c.first, 3, 1) + markov(c.frames, c.stay, static_cast<unsigned>(c.frames))
                            + markov(70, 3, 2);
        std::vector<std::uint64_t> bits = packed(table);
        frame_range range{c.first, c.frames};
        auto sets = convergence_of(bits.data(), {range}, false, NAN);
        ASSERT_EQ(sets.size(), 1u);
        ASSERT_EQ(sets[0].size(), static_cast<std::size_t>(convergence_points));
        int with_error = 0;
        for (int k = 1; k <= convergence_points; ++k) {
            SCOPED_TRACE("point " + std::to_string(k));
            int t = static_cast<int>(static_cast<long long>(k) * c.frames / 20);
            const convergence_point& p = sets[0][static_cast<std::size_t>(k - 1)];
            EXPECT_EQ(p.frames, t);
            EXPECT_EQ(p.time, t);
            range_estimate first = estimate_range(bits.data(), {c.first, t}, true);
            range_estimate last = estimate_range(bits.data(), {c.first + c.frames - t, t}, true);
            expect_value(p.forward, first);
            expect_value(p.reverse, last);
            with_error += has_error(first.verdict) + has_error(last.verdict);
        }
        // The long series must reach parts with an error, or the comparison shows little.
        if (c.frames >= 1000) {
            EXPECT_GT(with_error, 20);
        }
    }
}

TEST_F(convergence, replicas_pooled_part_by_part)
{
    const int lengths[] = {300, 451, 1000};
    std::string table;
    std::vector<frame_range> ranges;
    for (int r = 0; r < 3; ++r) {
        ranges.push_back({static_cast<int>(table.size()), lengths[r]});
        table += markov(lengths[r], 15, static_cast<unsigned>(10 + r));
    }
    std::vector<std::uint64_t> bits = packed(table);
    auto sets = convergence_of(bits.data(), ranges, true, 0.2);
    ASSERT_EQ(sets.size(), 4u);
    for (int k = 1; k <= convergence_points; ++k) {
        SCOPED_TRACE("point " + std::to_string(k));
        std::vector<range_estimate> first, last;
        double frames = 0;
        int locked_first = 0, locked_last = 0, all = 0;
        for (std::size_t r = 0; r < ranges.size(); ++r) {
            int t = static_cast<int>(static_cast<long long>(k) * ranges[r].count / 20);
            first.push_back(estimate_range(bits.data(), {ranges[r].first, t}, true));
            last.push_back(estimate_range(bits.data(), {ranges[r].first + ranges[r].count - t, t}, true));
            const convergence_point& own = sets[r][static_cast<std::size_t>(k - 1)];
            expect_value(own.forward, first.back());
            expect_value(own.reverse, last.back());
            EXPECT_EQ(own.time, t * 0.2);
            frames += t;
            all += t;
            locked_first += first.back().locked;
            locked_last += last.back().locked;
        }
        const convergence_point& p = sets[3][static_cast<std::size_t>(k - 1)];
        EXPECT_EQ(p.frames, frames / 3);
        EXPECT_EQ(p.time, frames / 3 * 0.2);
        EXPECT_EQ(bits_of(p.forward.energy), bits_of(energy_of(locked_first, all)));
        EXPECT_EQ(bits_of(p.reverse.energy), bits_of(energy_of(locked_last, all)));
        combined_error cf = replica_combined_error(first, energy_factor());
        combined_error cl = replica_combined_error(last, energy_factor());
        EXPECT_EQ(bits_of(p.forward.error), bits_of(has_error(cf.verdict) ? cf.sigma : NAN));
        EXPECT_EQ(bits_of(p.reverse.error), bits_of(has_error(cl.verdict) ? cl.sigma : NAN));
    }
}

}  // namespace
