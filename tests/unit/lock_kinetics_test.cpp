// Formations, breaks, stretches and rates on flag patterns worked by hand, on two-state Markov
// chains against their closed forms, and the block as it is printed.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "estimates.h"
#include "lock_kinetics.h"
#include "packed_flags.h"
#include "report.h"

namespace {

std::string repeated(int times, char flag)
{
    return std::string(static_cast<std::size_t>(times), flag);
}

// In the order of the struct: formations, breaks, whole locked stretches and their frames, whole
// unlocked ones and theirs, longest locked and unlocked, locked and unlocked frames among 0 … N − 2.
kinetic_counts counts_of(int formations, int breaks, int whole_locked, int whole_locked_frames,
                         int whole_unlocked, int whole_unlocked_frames, int longest_locked,
                         int longest_unlocked, int locked_before_last, int unlocked_before_last)
{
    kinetic_counts counts;
    counts.formations = formations;
    counts.breaks = breaks;
    counts.whole_locked = whole_locked;
    counts.whole_locked_frames = whole_locked_frames;
    counts.whole_unlocked = whole_unlocked;
    counts.whole_unlocked_frames = whole_unlocked_frames;
    counts.longest_locked = longest_locked;
    counts.longest_unlocked = longest_unlocked;
    counts.locked_before_last = locked_before_last;
    counts.unlocked_before_last = unlocked_before_last;
    return counts;
}

void expect_counts(const kinetic_counts& got, const kinetic_counts& want)
{
    EXPECT_EQ(got.formations, want.formations);
    EXPECT_EQ(got.breaks, want.breaks);
    EXPECT_EQ(got.whole_locked, want.whole_locked);
    EXPECT_EQ(got.whole_locked_frames, want.whole_locked_frames);
    EXPECT_EQ(got.whole_unlocked, want.whole_unlocked);
    EXPECT_EQ(got.whole_unlocked_frames, want.whole_unlocked_frames);
    EXPECT_EQ(got.longest_locked, want.longest_locked);
    EXPECT_EQ(got.longest_unlocked, want.longest_unlocked);
    EXPECT_EQ(got.locked_before_last, want.locked_before_last);
    EXPECT_EQ(got.unlocked_before_last, want.unlocked_before_last);
}

struct pattern_case {
    const char* name;
    std::string table;  // the whole packed table
    int first, count;   // the range counted
    kinetic_counts want;
};

// Where the range is not the whole table, the frames just outside it differ from its end
// frames, so that a frame read past either end shows as a switch.
const pattern_case pattern_cases[] = {
    {"all locked", "1111", 0, 4, counts_of(0, 0, 0, 0, 0, 0, 4, 0, 3, 0)},
    {"none locked", "00000", 0, 5, counts_of(0, 0, 0, 0, 0, 0, 0, 5, 0, 4)},
    // Switches at frames 1 to 7; the stretches of frames 1 to 6 are whole. Frames 0 … 6: 1010101.
    {"alternating", "10101010", 0, 8, counts_of(3, 4, 3, 3, 3, 3, 1, 1, 4, 3)},
    {"one break", "11110000", 0, 8, counts_of(0, 1, 0, 0, 0, 0, 4, 4, 4, 3)},
    {"one formation", "0011111", 0, 7, counts_of(1, 0, 0, 0, 0, 0, 5, 2, 4, 2)},
    // Locked at both ends, one whole unlocked stretch of 3 between them.
    {"stretches at the ends and one whole", "1100011", 0, 7, counts_of(1, 1, 0, 0, 1, 3, 2, 3, 3, 3)},
    {"one frame, locked", "1", 0, 1, counts_of(0, 0, 0, 0, 0, 0, 1, 0, 0, 0)},
    {"one frame, not locked", "0", 0, 1, counts_of(0, 0, 0, 0, 0, 0, 0, 1, 0, 0)},
    {"two frames, a formation", "01", 0, 2, counts_of(1, 0, 0, 0, 0, 0, 1, 1, 0, 1)},
    {"a single locked frame inside", "0001000", 0, 7, counts_of(1, 1, 1, 1, 0, 0, 1, 3, 1, 5)},
    {"a single unlocked frame inside", "1110111", 0, 7, counts_of(1, 1, 0, 0, 1, 1, 3, 1, 5, 1)},
    {"no frame", "0110", 1, 0, counts_of(0, 0, 0, 0, 0, 0, 0, 0, 0, 0)},
    {"one frame amid others", "0100", 1, 1, counts_of(0, 0, 0, 0, 0, 0, 1, 0, 0, 0)},
    // Frames 61 … 70 are 0011000111, across the first word boundary (after frame 63).
    {"from mid-word across a boundary", repeated(61, '1') + "0011000111" + repeated(60, '0'), 61, 10,
     counts_of(2, 1, 1, 2, 1, 3, 3, 3, 4, 5)},
    // 000, 130 locked, 70 unlocked, 11: whole stretches of 130 and 70 over three words.
    {"whole stretches longer than 128 and 64",
     "11111" + repeated(3, '0') + repeated(130, '1') + repeated(70, '0') + "11" + "0", 5, 205,
     counts_of(2, 1, 1, 130, 1, 70, 130, 70, 131, 73)},
    {"one stretch of 200 over four words", repeated(10, '0') + repeated(200, '1') + repeated(10, '0'), 10, 200,
     counts_of(0, 0, 0, 0, 0, 0, 200, 0, 199, 0)},
    // Frames 64 … 127: a range of exactly one word, its neighbours' frames opposite.
    {"exactly one word", repeated(64, '1') + "0" + repeated(62, '1') + "0" + repeated(64, '1'), 64, 64,
     counts_of(1, 1, 1, 62, 0, 0, 62, 1, 62, 1)},
};

// The name alone: gtest would otherwise print the case's bytes into every test's name in CTest.
void PrintTo(const pattern_case& c, std::ostream* out)
{
    *out << c.name;
}

class pattern_test : public testing::TestWithParam<pattern_case> {};

TEST_P(pattern_test, counts_as_worked_by_hand)
{
    const pattern_case& c = GetParam();
    std::vector<std::uint64_t> bits = packed(c.table);
    expect_counts(count_kinetics(bits.data(), c.first, c.count), c.want);
}

INSTANTIATE_TEST_SUITE_P(lock_kinetics, pattern_test, testing::ValuesIn(pattern_cases),
                         [](const testing::TestParamInfo<pattern_case>& param) {
                             std::string name;
                             for (const char* p = param.param.name; *p != '\0'; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// Every start of a range within two words, against the same range copied to a table of its own
// that starts at frame 0: the place of a range in the table must not change its counts.
TEST(lock_kinetics, a_range_counts_the_same_wherever_it_starts)
{
    std::string table;
    std::mt19937_64 draw(7);
    for (int i = 0; i < 400; ++i)
        table += draw() % 5 < 2 ? '1' : '0';
    std::vector<std::uint64_t> bits = packed(table);
    for (int first = 0; first < 128; ++first)
        for (int count : {1, 2, 63, 64, 65, 200}) {
            std::vector<std::uint64_t> alone = packed(table.substr(static_cast<std::size_t>(first),
                                                                   static_cast<std::size_t>(count)));
            SCOPED_TRACE("first " + std::to_string(first) + ", count " + std::to_string(count));
            expect_counts(count_kinetics(bits.data(), first, count), count_kinetics(alone.data(), 0, count));
        }
}

struct join_case {
    const char* name;
    std::string first_range, second_range;
    kinetic_counts summed;  // the two ranges' counts added
    kinetic_counts joined;  // the two counted as one range
};

const join_case join_cases[] = {
    // 0011 | 1100: joined, the locked frames 2 … 5 make a whole stretch of 4.
    {"a stretch across the join", "0011", "1100", counts_of(1, 1, 0, 0, 0, 0, 2, 2, 3, 3),
     counts_of(1, 1, 1, 4, 0, 0, 4, 2, 4, 3)},
    // 0000 | 1111: joined, frame 4 is a formation.
    {"a formation at the join", "0000", "1111", counts_of(0, 0, 0, 0, 0, 0, 4, 4, 3, 3),
     counts_of(1, 0, 0, 0, 0, 0, 4, 4, 3, 4)},
};

TEST(lock_kinetics, ranges_back_to_back_are_not_joined)
{
    for (const join_case& c : join_cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint64_t> bits = packed(c.first_range + c.second_range);
        int first_count = static_cast<int>(c.first_range.size());
        int second_count = static_cast<int>(c.second_range.size());
        kinetic_counts total;
        add_kinetics(total, count_kinetics(bits.data(), 0, first_count));
        add_kinetics(total, count_kinetics(bits.data(), first_count, second_count));
        expect_counts(total, c.summed);
        expect_counts(count_kinetics(bits.data(), 0, first_count + second_count), c.joined);
    }
}

TEST(lock_kinetics, adding_sums_the_counts_and_keeps_the_longest)
{
    kinetic_counts total = counts_of(1, 2, 3, 40, 5, 60, 70, 8, 90, 100);
    add_kinetics(total, counts_of(10, 20, 30, 400, 50, 600, 7, 80, 900, 1000));
    expect_counts(total, counts_of(11, 22, 33, 440, 55, 660, 70, 80, 990, 1100));
}

struct chain_case {
    double forming, breaking;  // a and b, per frame
    std::uint64_t seed;
};

// A two-state Markov chain of 10^6 frames with forming rate a and breaking rate b, started in its
// stationary state. A whole locked stretch is geometric with mean 1/b and variance (1 − b)/b²,
// an unlocked one likewise with a; the ML rate b̂ has variance b(1 − b)/(locked frames). Each
// value must lie within 4.5 standard errors of its closed form.
TEST(lock_kinetics, two_state_chains_meet_their_closed_forms)
{
    const chain_case chains[] = {{0.01, 0.02, 1}, {0.3, 0.1, 2}, {0.002, 0.05, 3}, {0.5, 0.5, 4}};
    constexpr int frames = 1000000;
    for (const chain_case& c : chains) {
        SCOPED_TRACE("a = " + std::to_string(c.forming) + ", b = " + std::to_string(c.breaking));
        std::mt19937_64 engine(c.seed);
        std::uniform_real_distribution<double> uniform(0.0, 1.0);
        std::vector<std::uint64_t> bits((frames + 63) / 64);
        bool locked = uniform(engine) < c.forming / (c.forming + c.breaking);
        for (int i = 0; i < frames; ++i) {
            if (locked)
                bits[static_cast<std::size_t>(i / 64)] |= std::uint64_t{1} << (i % 64);
            locked = uniform(engine) < (locked ? 1 - c.breaking : c.forming);
        }
        kinetic_counts counts = count_kinetics(bits.data(), 0, frames);
        kinetic_values values = kinetics_of(counts);
        double a = c.forming, b = c.breaking;

        EXPECT_NEAR(values.mean_locked, 1 / b, 4.5 * std::sqrt((1 - b) / (b * b) / counts.whole_locked));
        EXPECT_NEAR(values.mean_unlocked, 1 / a, 4.5 * std::sqrt((1 - a) / (a * a) / counts.whole_unlocked));
        double breaking_error = std::sqrt(b * (1 - b) / counts.locked_before_last);
        double forming_error = std::sqrt(a * (1 - a) / counts.unlocked_before_last);
        EXPECT_NEAR(values.breaking_rate, b, 4.5 * breaking_error);
        EXPECT_NEAR(values.forming_rate, a, 4.5 * forming_error);
        // g₂ = 2/(a + b) − 1, so its error is 2/(a + b)² times that of a + b.
        double g_error = 2 / ((a + b) * (a + b)) * std::hypot(breaking_error, forming_error);
        ASSERT_EQ(values.verdict, two_state_verdict::defined);
        EXPECT_NEAR(values.two_state_g, (2 - a - b) / (a + b), 4.5 * g_error);
        // Formations and breaks alternate, so they differ by at most one.
        EXPECT_LE(std::abs(counts.formations - counts.breaks), 1);
    }
}

struct values_case {
    const char* name;
    kinetic_counts counts;
    double mean_locked, mean_unlocked, breaking_rate, forming_rate;  // NaN where "-"
    two_state_verdict verdict;
    double two_state_g;
};

const values_case values_cases[] = {
    // 0001000: b = 1/1, a = 1/5, g₂ = 0.8/1.2.
    {"0001000", counts_of(1, 1, 1, 1, 0, 0, 1, 3, 1, 5), 1.0, NAN, 1.0, 0.2, two_state_verdict::defined, 2.0 / 3},
    // 10101010: a = b = 1 and g₂ = 0, which stands as it is.
    {"10101010", counts_of(3, 4, 3, 3, 3, 3, 1, 1, 4, 3), 1.0, 1.0, 1.0, 1.0, two_state_verdict::defined, 0.0},
    {"0001", counts_of(1, 0, 0, 0, 0, 0, 1, 3, 0, 3), NAN, NAN, NAN, 1.0 / 3, two_state_verdict::rate_not_measured,
     NAN},
    // All locked: b = 0 of 3 is measured, a has no frame; no switch comes first.
    {"1111", counts_of(0, 0, 0, 0, 0, 0, 4, 0, 3, 0), NAN, NAN, 0.0, NAN, two_state_verdict::no_switch, NAN},
    {"1", counts_of(0, 0, 0, 0, 0, 0, 1, 0, 0, 0), NAN, NAN, NAN, NAN, two_state_verdict::no_switch, NAN},
};

void expect_same(double got, double want)
{
    if (std::isnan(want))
        EXPECT_TRUE(std::isnan(got)) << got;
    else
        EXPECT_DOUBLE_EQ(got, want);
}

TEST(lock_kinetics, values_and_their_undefined_cases)
{
    for (const values_case& c : values_cases) {
        SCOPED_TRACE(c.name);
        kinetic_values values = kinetics_of(c.counts);
        expect_same(values.mean_locked, c.mean_locked);
        expect_same(values.mean_unlocked, c.mean_unlocked);
        expect_same(values.breaking_rate, c.breaking_rate);
        expect_same(values.forming_rate, c.forming_rate);
        EXPECT_EQ(values.verdict, c.verdict);
        expect_same(values.two_state_g, c.two_state_g);
    }
}

std::string printed_block(const kinetic_results& kinetics, const run_time_step& step)
{
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    print_kinetics(out, kinetics, step);
    std::fclose(out);
    std::string block(text, size);
    std::free(text);
    return block;
}

std::string printed(const kinetic_counts& counts, double time_step, const char* time_unit)
{
    run_time_step step = time_step_of(time_step, time_unit);
    return printed_block(kinetics_from(counts, step.step), step);
}

struct block_case {
    const char* name;
    kinetic_counts counts;
    double time_step;
    const char* time_unit;
    const char* block;
};

const block_case block_cases[] = {
    {"0001000, no step", counts_of(1, 1, 1, 1, 0, 0, 1, 3, 1, 5), 0, "ps",
     "Lock formations: 1; breaks: 1\n"
     "Locked stretches: 1 whole, mean 1.0 frames; longest 1 frames\n"
     "Unlocked stretches: 0 whole, mean -; longest 3 frames\n"
     "Rates per frame: breaking 1, forming 0.2\n"
     "Two-state inefficiency: 0.7 frames\n"},
    // Times: 1 × 0.2, 3 × 0.2, g₂ = 2/3 × 0.2 = 0.1333; rates per ps: 1/0.2, 0.2/0.2.
    {"0001000, 0.2 ps", counts_of(1, 1, 1, 1, 0, 0, 1, 3, 1, 5), 0.2, "ps",
     "Lock formations: 1; breaks: 1\n"
     "Locked stretches: 1 whole, mean 1.0 frames (0.2 ps); longest 1 frames (0.2 ps)\n"
     "Unlocked stretches: 0 whole, mean -; longest 3 frames (0.6 ps)\n"
     "Rates per frame: breaking 1, forming 0.2; per ps: breaking 5, forming 1\n"
     "Two-state inefficiency: 0.7 frames (0.133 ps)\n"},
    // a = 1/3, per ps 1.6667.
    {"0001, 0.2 ps", counts_of(1, 0, 0, 0, 0, 0, 1, 3, 0, 3), 0.2, "ps",
     "Lock formations: 1; breaks: 0\n"
     "Locked stretches: 0 whole, mean -; longest 1 frames (0.2 ps)\n"
     "Unlocked stretches: 0 whole, mean -; longest 3 frames (0.6 ps)\n"
     "Rates per frame: breaking -, forming 0.3333; per ps: breaking -, forming 1.667\n"
     "Two-state inefficiency: not defined (a rate not measured)\n"},
    {"0001, a negative step", counts_of(1, 0, 0, 0, 0, 0, 1, 3, 0, 3), -1, "ps",
     "Lock formations: 1; breaks: 0\n"
     "Locked stretches: 0 whole, mean -; longest 1 frames\n"
     "Unlocked stretches: 0 whole, mean -; longest 3 frames\n"
     "Rates per frame: breaking -, forming 0.3333\n"
     "Two-state inefficiency: not defined (a rate not measured)\n"},
    {"1, 2 ns", counts_of(0, 0, 0, 0, 0, 0, 1, 0, 0, 0), 2, "ns",
     "Lock formations: 0; breaks: 0\n"
     "Locked stretches: 0 whole, mean -; longest 1 frames (2 ns)\n"
     "Unlocked stretches: 0 whole, mean -; longest 0 frames (0 ns)\n"
     "Rates per frame: breaking -, forming -; per ns: breaking -, forming -\n"
     "Two-state inefficiency: not defined (no switch)\n"},
    // A mean of 4123/10 frames × 0.2 = 82.46 ps; 4998 × 0.2 = 999.6 ps takes %.0f (%.3g would
    // write 1e+03), 4997 × 0.2 = 999.4 ps still %.3g. b = 10/9990 = 0.001001 (0.005005 per ps), a = 10/100;
    // g₂ = 2/(a + b) − 1 = 18.80 frames, 3.760 ps.
    {"long times", counts_of(10, 10, 10, 4123, 9, 45, 4998, 4997, 9990, 100), 0.2, "ps",
     "Lock formations: 10; breaks: 10\n"
     "Locked stretches: 10 whole, mean 412.3 frames (82.5 ps); longest 4998 frames (1000 ps)\n"
     "Unlocked stretches: 9 whole, mean 5.0 frames (1 ps); longest 4997 frames (999 ps)\n"
     "Rates per frame: breaking 0.001001, forming 0.1; per ps: breaking 0.005005, forming 0.5\n"
     "Two-state inefficiency: 18.8 frames (3.76 ps)\n"},
};

TEST(lock_kinetics, the_block_as_printed)
{
    for (const block_case& c : block_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(printed(c.counts, c.time_step, c.time_unit), c.block);
    }
}

// The first line names the gaps bridged; -gap 0 leaves it as it is without -gap.
TEST(lock_kinetics, the_first_line_names_the_gaps_bridged)
{
    kinetic_results k = kinetics_from(counts_of(1, 2, 1, 4, 1, 3, 8, 3, 12, 3), NAN);
    run_time_step none = time_step_of(NAN, "");
    k.gap_frames = 2;
    std::string block = printed_block(k, none);
    EXPECT_EQ(block.substr(0, block.find('\n')), "Lock formations: 1; breaks: 2 (gaps of up to 2 frames bridged)");
    k.gap_frames = 0;
    block = printed_block(k, none);
    EXPECT_EQ(block.substr(0, block.find('\n')), "Lock formations: 1; breaks: 2");
}

std::string unpacked(const std::vector<std::uint64_t>& bits, std::size_t frames)
{
    std::string series;
    for (std::size_t i = 0; i < frames; ++i)
        series += (bits[i / 64] >> (i % 64) & 1) != 0 ? '1' : '0';
    return series;
}

struct bridge_case {
    const char* name;
    std::string flags;
    int gap;
    std::string bridged;
};

const bridge_case bridge_cases[] = {
    {"no gap bridged by 0", "1101100100011010", 0, "1101100100011010"},
    {"gaps of 1", "1101100100011010", 1, "1111100100011110"},
    {"gaps of up to 2", "1101100100011010", 2, "1111111100011110"},
    {"gaps of up to 3: all but the end", "1101100100011010", 3, "1111111111111110"},
    {"stretches at both ends stay", "0010100", 5, "0011100"},
    {"nothing locked", "00000", 3, "00000"},
    {"one locked frame", "00100", 3, "00100"},
    {"all locked", "1111", 1, "1111"},
    {"a gap just longer than the limit", "1000111", 2, "1000111"},
    {"a gap of exactly the limit", "1000111", 3, "1111111"},
    // Frames 60 to 68 open across the first word boundary, between locked 59 and 69.
    {"across a word boundary", repeated(60, '1') + repeated(9, '0') + repeated(3, '1'), 9, repeated(72, '1')},
    // 130 open frames over three words, and the frames after the last word's partial end.
    {"a gap over three words", "1" + repeated(130, '0') + "1" + "0", 130, repeated(132, '1') + "0"},
    {"the same, one frame too long", "1" + repeated(130, '0') + "1" + "0", 129, "1" + repeated(130, '0') + "1" + "0"},
    // The last frame of a word locked, the next word's first open: a gap of one word exactly.
    {"a gap of one whole word", repeated(64, '1') + repeated(64, '0') + "1", 64, repeated(129, '1')},
};

TEST(lock_kinetics, bridged_gaps_as_worked_by_hand)
{
    for (const bridge_case& c : bridge_cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint64_t> bits = packed(c.flags);
        bridge_gaps(bits.data(), static_cast<int>(c.flags.size()), c.gap);
        EXPECT_EQ(unpacked(bits, c.flags.size()), c.bridged);
        // Nothing past the last frame is set: the kinetics read whole words.
        if (c.flags.size() % 64 != 0) {
            EXPECT_EQ(bits.back() >> (c.flags.size() % 64), 0u);
        }
    }
}

// On random flags, against a frame-by-frame reading of the rule: an open stretch with a locked
// frame on both sides and at most `gap` frames long becomes locked.
TEST(lock_kinetics, bridged_gaps_frame_by_frame)
{
    std::mt19937_64 draw(11);
    for (int trial = 0; trial < 200; ++trial) {
        std::string flags;
        int frames = 1 + static_cast<int>(draw() % 300);
        while (static_cast<int>(flags.size()) < frames)
            flags += repeated(1 + static_cast<int>(draw() % (trial % 2 == 0 ? 4 : 80)), draw() % 2 == 0 ? '1' : '0');
        flags.resize(static_cast<std::size_t>(frames));
        int gap = static_cast<int>(draw() % 6) * (trial % 2 == 0 ? 1 : 15);
        std::string want = flags;
        for (int i = 0; i < frames; ++i) {
            if (flags[static_cast<std::size_t>(i)] == '1')
                continue;
            int from = i, to = i;  // the open stretch of frame i: frames from to to - 1
            while (from > 0 && flags[static_cast<std::size_t>(from - 1)] == '0')
                --from;
            while (to < frames && flags[static_cast<std::size_t>(to)] == '0')
                ++to;
            if (from > 0 && to < frames && to - from <= gap)
                want[static_cast<std::size_t>(i)] = '1';
        }
        std::vector<std::uint64_t> bits = packed(flags);
        bridge_gaps(bits.data(), frames, gap);
        SCOPED_TRACE(flags + " with gaps of up to " + std::to_string(gap));
        EXPECT_EQ(unpacked(bits, flags.size()), want);
    }
}

}  // namespace
