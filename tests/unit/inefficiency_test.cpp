// The statistical inefficiency of the lock state on series whose g is worked out by hand, and the
// delta-method error that follows from it; the estimates of ranges at once against those of each
// alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bits_of.h"
#include "inefficiency.h"
#include "range_estimate.h"
#include "packed_flags.h"

namespace {

std::string single_switch(int frames, int first_locked, char first, char second)
{
    return std::string(static_cast<std::size_t>(first_locked), first)
           + std::string(static_cast<std::size_t>(frames - first_locked), second);
}

struct inefficiency_case {
    const char* name;
    std::string series;
    double g;  // NaN where g is not defined
};

// The hand working, with term_t = 2·C_t·(1 − t/N) = 2·Σ_{i<N−t} dx_i·dx_{i+t} / (N·σ²):
// - N = 3, "100": σ² = 2/9, only t = 1: Σ = −1/9, term −1/3, g = 2/3, raised to 1.
// - "10101010": dx = ±1/2, term_t = ±(8 − t)/4: −7/4, +6/4, −5/4, +1, and −3/4 stops at
//   t = 5; g = 1/2, raised to 1.
// - "11110000": t pairs cross the switch and 8 − 2t don't, term_t = (8 − 3t)/4: 5/4, 1/2, and
//   −1/4 still counts at t = 3; t = 4 stops. g = 2.5.
// - "1111000011110000": 3t pairs cross a switch, term_t = (16 − 7t)/8: 9/8, 2/8, −5/8 (t = 3
//   counts), t = 4 stops. g = 1.75.
// - "1101000": dx = 4/7 or −3/7, Nσ² = 12/7; the pair sums ×49 are −2, 10, 1 at t = 1, 2, 3 and
//   −15 at t = 4, which stops: terms −1/21, 5/21, 1/42, g = 17/14. Stopping at the first C_t <= 0
//   would give 1.
// - Half locked, then half not, N = 2h: term_t = (2h − 3t)/h while 3t < 2h, then the first
//   negative one stops, so g = 1 + Σ_{t=1}^{T} (2 − 3t/h) with T the last t with 3t < 2h.
//   N = 128: T = 42, g = 85 − 3·903/64 = 42.671875. N = 50000: T = 16666,
//   g = 33333 − 3·138886111/25000 = 16666.66668. Turning every flag over leaves g as it is.
// - "000010101111": half locked, dx = ±1/2, term_t = S_t/6 with S_t = Σ s_i·s_{i+t}, s = ±1:
//   S_1..S_4 = 1, 6, −1, 0. C_4 is exactly 0, which stops the sum: g = 1 + 6/6 = 2. Going on
//   to S_5 = 1 would give 13/6.
// - A single switch, L of N locked, p = L/N: term_t = 2 − 2t·(1 − p + p²)/(N·p·(1 − p)) while
//   t ≤ N − L. N = 50000, L = 40000: term_t = 2 − 21t/100000, positive up to t = 9523, so
//   g = 19047 − 21·45348526/100000 = 9523.80954. Its 40000 locked frames hold more than 32
//   groups of eight 128-bit vectors of locked pairs, where a byte of the baseline's count of
//   eights would pass 255 unless it is summed every 31 groups; AVX2's groups are twice as long.
const inefficiency_case inefficiency_cases[] = {
    {"one frame, locked", "1", NAN},
    {"one frame, not locked", "0", NAN},
    {"two frames: no lag below N - 1", "10", 1.0},
    {"three frames: C_1 < 0", "100", 1.0},
    {"all locked", "1111", NAN},
    {"none locked", "00000", NAN},
    {"alternating", "10101010", 1.0},
    {"a single switch", "11110000", 2.5},
    {"blocks of four", "1111000011110000", 1.75},
    {"C_1 < 0, then positive up to t = 3", "1101000", 17.0 / 14.0},
    {"a single switch at word 1", single_switch(128, 64, '1', '0'), 42.671875},
    {"a single switch in 50000 frames", single_switch(50000, 25000, '1', '0'), 16666.66668},
    {"the same, turned over", single_switch(50000, 25000, '0', '1'), 16666.66668},
    {"C_4 exactly 0 stops the sum", "000010101111", 2.0},
    {"40000 locked frames, then 10000 not", single_switch(50000, 40000, '1', '0'), 9523.80954},
};

TEST(inefficiency, statistical_inefficiency_of_series_worked_by_hand)
{
    for (const inefficiency_case& c : inefficiency_cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint64_t> bits = packed(c.series);
        int frames = static_cast<int>(c.series.size());
        for (double g : {statistical_inefficiency(bits.data(), frames), statistical_inefficiency_avx2(bits.data(), frames),
                         statistical_inefficiency_baseline(bits.data(), frames)}) {
            if (std::isnan(c.g))
                EXPECT_TRUE(std::isnan(g)) << g;
            else
                EXPECT_NEAR(g, c.g, 1e-12 * c.g);
        }
    }
}

TEST(inefficiency, words_beyond_the_frame_count_are_not_read)
{
    // 100 frames, the first 50 locked, in a table of 64 words whose words from 2 up are all set:
    // h = 50, T = 33, g = 67 - 3·561/50 = 33.34.
    std::vector<std::uint64_t> bits = packed(single_switch(128, 50, '1', '0'));
    bits.resize(64, ~std::uint64_t{0});
    EXPECT_NEAR(statistical_inefficiency(bits.data(), 100), 33.34, 1e-12);
    EXPECT_NEAR(statistical_inefficiency_avx2(bits.data(), 100), 33.34, 1e-12);
    EXPECT_NEAR(statistical_inefficiency_baseline(bits.data(), 100), 33.34, 1e-12);
}

// A two-state series of `frames` frames whose stays last about `dwell` frames.
std::string two_state(int frames, int dwell, unsigned seed)
{
    std::string series(static_cast<std::size_t>(frames), '0');
    char state = '1';
    for (int i = 0; i < frames; ++i) {
        seed = seed * 1103515245u + 12345u;
        if ((seed >> 8) % static_cast<unsigned>(dwell) == 0)
            state = state == '1' ? '0' : '1';
        series[static_cast<std::size_t>(i)] = state;
    }
    return series;
}

// From 20000 frames on the lags are summed in blocks on threads, rounds of them until a block
// stops the sum: the g of one pass on one thread, bit for bit, wherever the stop falls.
TEST(inefficiency, lags_summed_in_blocks_on_threads_give_the_g_of_one_pass)
{
    struct block_case {
        const char* name;
        std::string series;
    };
    // Eight frames locked, eight not: C_t = 1 - t/4 up to t = 4, where the sum stops, g near 4.
    std::string square;
    for (int i = 0; i < (1 << 17) + 5; ++i)
        square += i % 16 < 8 ? '1' : '0';
    const block_case cases[] = {
        {"stops at lag 4, in the first block", square},
        {"stays of 30 frames, a stop in the first round", two_state((1 << 17) + 77, 30, 1)},
        {"stays of 1500 frames, a stop some rounds on", two_state((1 << 17) + 1, 1500, 2)},
        {"the fewest frames summed in blocks", two_state(20000, 300, 3)},
        {"one frame short of them", two_state(19999, 300, 4)},
    };
    for (const block_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint64_t> bits = packed(c.series);
        int frames = static_cast<int>(c.series.size());
        setenv("IONLOCK_THREADS", "1", 1);
        const double one_pass[] = {statistical_inefficiency(bits.data(), frames),
                                   statistical_inefficiency_avx2(bits.data(), frames),
                                   statistical_inefficiency_baseline(bits.data(), frames)};
        EXPECT_GT(one_pass[0], 3.0);
        for (const char* threads : {"2", "7", "64"}) {
            SCOPED_TRACE(std::string("threads ") + threads);
            setenv("IONLOCK_THREADS", threads, 1);
            EXPECT_EQ(bits_of(statistical_inefficiency(bits.data(), frames)), bits_of(one_pass[0]));
            EXPECT_EQ(bits_of(statistical_inefficiency_avx2(bits.data(), frames)), bits_of(one_pass[1]));
            EXPECT_EQ(bits_of(statistical_inefficiency_baseline(bits.data(), frames)), bits_of(one_pass[2]));
        }
        unsetenv("IONLOCK_THREADS");
    }
}

// Two long series at once, from two threads, each get the g they get alone: a sum beside
// another, whose rounds of blocks the kept threads are taking, takes its own in its own thread.
TEST(inefficiency, two_long_series_at_once_get_the_g_of_each_alone)
{
    const std::vector<std::uint64_t> a = packed(two_state(200000, 40, 5));
    const std::vector<std::uint64_t> b = packed(two_state(150000, 700, 6));
    const double alone_a = statistical_inefficiency(a.data(), 200000);
    const double alone_b = statistical_inefficiency(b.data(), 150000);
    for (int round = 0; round < 10; ++round) {
        double got_b = 0.0;
        std::thread other([&] { got_b = statistical_inefficiency(b.data(), 150000); });
        double got_a = statistical_inefficiency(a.data(), 200000);
        other.join();
        ASSERT_EQ(bits_of(got_a), bits_of(alone_a)) << "round " << round;
        ASSERT_EQ(bits_of(got_b), bits_of(alone_b)) << "round " << round;
    }
}

// Ranges estimated at once, side by side on threads where they are short and many frames in all,
// one after another where one of them is long or without -e: each gets, field for field and bit
// for bit, the estimate it gets alone, in its own place, whatever the number of threads.
TEST(inefficiency, ranges_estimated_at_once_get_the_estimate_of_each_alone)
{
    state = run_state{};
    state.temp = 300.0;
    // Seven ranges of unequal length, 31000 frames in all, over one series of 70000 frames.
    const std::string series = two_state(70000, 90, 7);
    const std::vector<std::uint64_t> bits = packed(series);
    const std::vector<frame_range> short_ranges = {{0, 3000},     {3000, 9000},  {12000, 1500}, {13500, 6000},
                                                   {19500, 2500}, {22000, 4000}, {26000, 5000}};
    std::vector<frame_range> with_a_long_one = short_ranges;
    with_a_long_one.push_back({31000, 39000});
    struct ranges_case {
        const char* name;
        const std::vector<frame_range>& ranges;
        bool with_error;
    };
    const ranges_case cases[] = {
        {"short ones, side by side", short_ranges, true},
        {"a long one among them, its lags on the threads", with_a_long_one, true},
        {"without -e", short_ranges, false},
    };
    for (const ranges_case& c : cases) {
        SCOPED_TRACE(c.name);
        const int count = static_cast<int>(c.ranges.size());
        std::vector<range_estimate> alone;
        setenv("IONLOCK_THREADS", "1", 1);
        for (const frame_range& range : c.ranges)
            alone.push_back(estimate_range(bits.data(), range, c.with_error));
        EXPECT_EQ(std::isnan(alone[1].g), !c.with_error);
        for (const char* threads : {"1", "3", "64"}) {
            SCOPED_TRACE(std::string("threads ") + threads);
            setenv("IONLOCK_THREADS", threads, 1);
            std::vector<range_estimate> out(static_cast<std::size_t>(count));
            estimate_ranges(bits.data(), c.ranges.data(), count, c.with_error, out.data());
            for (int k = 0; k < count; ++k) {
                SCOPED_TRACE("range " + std::to_string(k));
                const range_estimate& a = alone[static_cast<std::size_t>(k)];
                const range_estimate& b = out[static_cast<std::size_t>(k)];
                EXPECT_EQ(b.frames, a.frames);
                EXPECT_EQ(b.locked, a.locked);
                EXPECT_EQ(bits_of(b.energy), bits_of(a.energy));
                EXPECT_EQ(bits_of(b.g), bits_of(a.g));
                EXPECT_EQ(bits_of(b.effective_frames), bits_of(a.effective_frames));
                EXPECT_EQ(bits_of(b.locked_samples), bits_of(a.locked_samples));
                EXPECT_EQ(bits_of(b.unlocked_samples), bits_of(a.unlocked_samples));
                EXPECT_EQ(bits_of(b.error), bits_of(a.error));
                EXPECT_EQ(b.verdict, a.verdict);
            }
        }
    }
    unsetenv("IONLOCK_THREADS");
}

// The starts of a detection, floor(k·N/100) for k = 0 ... 50, each once.
std::vector<int> candidate_starts(int frames)
{
    std::vector<int> starts;
    for (int k = 0; k <= 50; ++k) {
        int t0 = static_cast<int>(static_cast<long long>(k) * frames / 100);
        if (starts.empty() || starts.back() != t0)
            starts.push_back(t0);
    }
    return starts;
}

// The g of each start from one pass over the lags, on every kernel and on one thread and on
// several, is bit for bit the g of that start's frames alone.
void expect_each_start_alone(const std::string& series, const std::vector<int>& starts)
{
    int frames = static_cast<int>(series.size());
    std::vector<std::uint64_t> bits = packed(series);
    int count = static_cast<int>(starts.size());
    std::vector<double> alone;
    for (int s : starts) {
        std::vector<std::uint64_t> own = packed(series.substr(static_cast<std::size_t>(s)));
        alone.push_back(statistical_inefficiency(own.data(), frames - s));
    }
    for (const char* threads : {"1", "7"}) {
        SCOPED_TRACE(std::string("threads ") + threads);
        setenv("IONLOCK_THREADS", threads, 1);
        std::vector<double> best(starts.size()), baseline(starts.size());
        inefficiencies_from(bits.data(), frames, starts.data(), count, best.data());
        inefficiencies_from_baseline(bits.data(), frames, starts.data(), count, baseline.data());
        for (std::size_t k = 0; k < starts.size(); ++k) {
            SCOPED_TRACE("start " + std::to_string(starts[k]));
            EXPECT_EQ(bits_of(best[k]), bits_of(alone[k]));
            EXPECT_EQ(bits_of(baseline[k]), bits_of(alone[k]));
        }
    }
    unsetenv("IONLOCK_THREADS");
}

// The candidate starts of the detection: on series that reach a stop inside and after the first
// steps of lags, whose later starts hold one state only (no g), short enough that several starts
// share a word, and long enough for the lags to be summed on threads.
TEST(inefficiency, many_starts_at_once_give_the_g_of_each_alone)
{
    struct starts_case {
        const char* name;
        std::string series;
    };
    const starts_case cases[] = {
        {"40 frames that start locked", "1111111111111110110001000100100011101100"},
        {"37 frames: starts shared by several k", two_state(37, 3, 7)},
        {"a single switch: the later starts hold one state", single_switch(3000, 2000, '1', '0')},
        {"stays of 20 frames", two_state(5000, 20, 8)},
        {"stays of 400 frames", two_state(19999, 400, 9)},
        {"stays of 300 frames, summed on threads", two_state(50000, 300, 10)},
        {"locked for 30000 frames, then stays of 50", single_switch(30000, 30000, '1', '0') + two_state(90000, 50, 11)},
    };
    for (const starts_case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_each_start_alone(c.series, candidate_starts(static_cast<int>(c.series.size())));
    }
}

// Starts late in a long series, the last twentieths of it: their lags end long before the
// blocks of lags summed on threads do, and nothing past the flags is read for them.
TEST(inefficiency, late_starts_of_a_long_series_give_the_g_of_each_alone)
{
    std::string series = two_state(50000, 300, 12);
    int frames = static_cast<int>(series.size());
    std::vector<int> starts;
    for (int k = 20; k >= 1; --k)
        starts.push_back(frames - k * frames / 20);
    expect_each_start_alone(series, starts);
}

TEST(inefficiency, delta_method_error_of_ln_k)
{
    EXPECT_NEAR(log_ratio_error(1.0, 1, 4), std::sqrt(4.0 / 3.0), 1e-15);
    // Four times as many frames per independent sample: twice the error.
    EXPECT_NEAR(log_ratio_error(4.0, 1, 4), 2 * std::sqrt(4.0 / 3.0), 1e-15);
}

}  // namespace
