// The text of the bootstrap's progress line: the share done and the time left at the pace so far.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "progress_line.h"

namespace {

TEST(progress_line, the_text_gives_the_share_done_and_the_time_left)
{
    struct {
        std::uint64_t done, total;
        double elapsed;  // s
        const char* text;
    } rows[] = {
        // nothing drawn yet: no pace to go by
        {0, 1'000'000'000, 0.0, "Simulation: 0.0 % done"},
        {250'000'000, 1'000'000'000, 2.0, "Simulation: 25.0 % done, about 6 s left"},
        {1, 3, 10.0, "Simulation: 33.3 % done, about 20 s left"},
        {100, 1000, 10.0, "Simulation: 10.0 % done, about 1 min 30 s left"},
        {1, 100, 100.0, "Simulation: 1.0 % done, about 2 h 45 min left"},
        // hours from exactly 3600 s on; the seconds left rounded to the nearest
        {1, 2, 3600.0, "Simulation: 50.0 % done, about 1 h 00 min left"},
        {1, 2, 3599.4, "Simulation: 50.0 % done, about 59 min 59 s left"},
        {1, 2, 59.6, "Simulation: 50.0 % done, about 1 min 00 s left"},
        {1, 2, 0.6, "Simulation: 50.0 % done, about 1 s left"},
        {999, 1000, 999.0, "Simulation: 99.9 % done, about 1 s left"},
        // rounded down: 100.0 only when done
        {999'999, 1'000'000, 1.0, "Simulation: 99.9 % done, less than 1 s left"},
        // a bootstrap of 50000 resamples of 2^31 - 1 draws does not overflow the share
        {1ULL << 40, 50000ULL * 2147483647ULL, 60.0, "Simulation: 1.0 % done, about 1 h 36 min left"},
        {1000, 1000, 5.0, "Simulation: 100.0 % done"},
    };
    for (const auto& row : rows) {
        char text[128];
        progress_text(text, sizeof text, row.done, row.total, row.elapsed);
        EXPECT_EQ(std::string(text), row.text) << row.done << " of " << row.total;
    }
}

}  // namespace
