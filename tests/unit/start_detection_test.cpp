// The detected start on series worked by hand (tests/correlation/hand_cases.md works them in
// full): the start, its g and effective frames, and the effective frames from frame 0.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "packed_flags.h"
#include "start_detection.h"

namespace {

struct start_case {
    const char* name;
    std::string series;
    int frame;
    double effective;   // from the start; NaN where no start has a g
    double from_zero;   // N / g(0), to the digits worked by hand
    double tolerance;   // of from_zero
};

// - A: frames 0-14 locked, then a series whose g from frame 14 is 2027/2145 < 1, so 1: 26
//   effective frames, which neither an earlier start (g from 3.670 at 0 down to 1.174 at 13,
//   23.0 effective frames at most) nor a later one (25 frames or fewer) reaches.
// - B: g(0) = 1.149, 26.1 effective frames; from frame 1, g = 2857/2958, so 1: 29.
// - C: g(0) = 27/805, so 1: 30 effective frames at frame 0, which no later start reaches.
// - Every frame locked: no start has a g; the start is frame 0.
const start_case start_cases[] = {
    {"A: 40 frames that start locked", "1111111111111110110001000100100011101100", 14, 26.0, 40 / 3.670, 0.01},
    {"B: 30 frames whose start changes little", "111001001100011000000001110011", 1, 29.0, 30 / 1.149, 0.01},
    {"C: 30 frames from frame 0", "010000010000010001000001000011", 0, 30.0, 30.0, 1e-12},
    {"every frame locked", std::string(500, '1'), 0, NAN, NAN, 0},
};

TEST(start_detection, starts_worked_by_hand)
{
    for (const start_case& c : start_cases) {
        SCOPED_TRACE(c.name);
        int frames = static_cast<int>(c.series.size());
        // The same series at the start of a table and after 100 frames of another.
        for (int offset : {0, 100}) {
            SCOPED_TRACE("at frame " + std::to_string(offset));
            std::vector<std::uint64_t> bits = packed(std::string(static_cast<std::size_t>(offset), '1') + c.series);
            detected_start d = detect_start(bits.data(), {offset, frames});
            EXPECT_EQ(d.frame, c.frame);
            EXPECT_EQ(d.frames, frames);
            if (std::isnan(c.effective)) {
                EXPECT_TRUE(std::isnan(d.effective_frames));
                EXPECT_TRUE(std::isnan(d.effective_from_zero));
                EXPECT_TRUE(std::isnan(d.g));
                continue;
            }
            EXPECT_DOUBLE_EQ(d.effective_frames, c.effective);
            EXPECT_NEAR(d.effective_from_zero, c.from_zero, c.tolerance);
            EXPECT_DOUBLE_EQ(d.g, (frames - c.frame) / c.effective);
        }
    }
}

// Ranges detected side by side on threads get what each gets alone.
TEST(start_detection, ranges_side_by_side_as_alone)
{
    std::string series;
    for (const start_case& c : start_cases)
        series += c.series;
    for (int i = 0; i < 30000; ++i)
        series += (i / 37) % 3 == 0 ? '1' : '0';
    std::vector<std::uint64_t> bits = packed(series);
    std::vector<frame_range> ranges;
    int first = 0;
    for (const start_case& c : start_cases) {
        ranges.push_back({first, static_cast<int>(c.series.size())});
        first += static_cast<int>(c.series.size());
    }
    for (int k = 0; k < 6; ++k)
        ranges.push_back({first + 5000 * k, 5000});
    std::vector<detected_start> together(ranges.size());
    detect_starts(bits.data(), ranges.data(), static_cast<int>(ranges.size()), together.data());
    for (std::size_t k = 0; k < ranges.size(); ++k) {
        SCOPED_TRACE("range " + std::to_string(k));
        detected_start alone = detect_start(bits.data(), ranges[k]);
        EXPECT_EQ(together[k].frame, alone.frame);
        EXPECT_EQ(std::isnan(alone.g) ? 0 : together[k].g, std::isnan(alone.g) ? 0 : alone.g);
        EXPECT_EQ(std::isnan(alone.g_zero) ? 0 : together[k].g_zero, std::isnan(alone.g_zero) ? 0 : alone.g_zero);
        EXPECT_EQ(std::isnan(alone.g_half) ? 0 : together[k].g_half, std::isnan(alone.g_half) ? 0 : alone.g_half);
    }
}

}  // namespace
