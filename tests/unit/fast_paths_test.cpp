// The reader's and the bootstrap's fast paths give exactly what strtod and rand() give.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lock_stats.h"
#include "run_state.h"
#include "series_reader.h"

namespace {

std::uint64_t bits_of(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// What "%lf" makes of a whole token: a value only when strtod reads all of it.
bool strtod_whole(const std::string& token, double& value)
{
    char* stop = nullptr;
    value = std::strtod(token.c_str(), &stop);
    return stop != token.c_str() && stop == token.c_str() + token.size();
}

// Feeds the text to parse_series in pieces of `piece` bytes, keeping what it leaves unconsumed
// for the next call, as the reader does with the chunks of a file.
series_parse parse_in_pieces(const std::string& text, std::size_t piece)
{
    series_parse parse;
    std::string buffer;
    std::size_t next = 0;
    for (;;) {
        std::size_t take = std::min(piece, text.size() - next);
        buffer.append(text, next, take);
        next += take;
        bool at_end = next == text.size();
        std::size_t used = parse_series(parse, buffer.c_str(), buffer.size(), at_end);
        if (parse.bad_line != 0 || parse.too_many || at_end)
            return parse;
        buffer.erase(0, used);
    }
}

// Tokens that strtod reads whole, of every form from_chars treats differently or not at all.
std::vector<std::string> number_tokens()
{
    std::vector<std::string> tokens = {
        "4.931", "11.651", "0.000", "-0.000", "0", "-0", "007.250", ".5", "5.", "-.5e1",
        "1e5", "1E+05", "2.5e-3", "123456789012345678901234567890.5",
        "0.1000000000000000055511151231257827021181583404541015625",
        "9007199254740993", "1.7976931348623157e308", "2.2250738585072014e-308",
        "+1.5", "+.5", "+0", "+inf",
        "0x1p3", "-0X1.8p-2", "0x10", "0x.8", "0x1P+1023",
        "inf", "-INF", "Infinity", "nan", "-nan", "NaN(123)", "nan()",
        "1e999", "-1e999", "1.8e308", "1e-999", "-1e-999", "2.4e-324",
        "1e-310", "4.9e-324", "-2.2250738585072011e-308", "2.4703282292062328e-324",
    };
    // Doubles of all magnitudes, subnormals among them, written out in full and shortened.
    std::uint64_t seed = 0x9e3779b97f4a7c15;
    char text[64];
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 6364136223846793005 + 1442695040888963407;
        std::uint64_t bits = seed;
        double value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value))
            continue;
        std::snprintf(text, sizeof text, "%.17g", value);
        tokens.push_back(text);
        std::snprintf(text, sizeof text, "%.6g", value);
        tokens.push_back(text);
        std::snprintf(text, sizeof text, "%.3f", static_cast<double>(seed >> 40) / 997.0);
        tokens.push_back(text);
    }
    return tokens;
}

// Every separator of the C locale's white space, in runs of one or more.
const char* separators[] = {"\n", " ", "\t", "\r\n", "\n\n", " \v ", "\f", "\r", "\n \t"};

class fast_paths : public ::testing::Test {
protected:
    void SetUp() override
    {
        zeroing();
        state.total_points = 0;
    }
};

TEST_F(fast_paths, every_value_read_is_the_one_strtod_reads_in_pieces_of_any_size)
{
    std::vector<std::string> tokens = number_tokens();
    ASSERT_LT(tokens.size(), static_cast<std::size_t>(max_frames));
    std::string text;
    std::vector<double> expected;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        double value;
        ASSERT_TRUE(strtod_whole(tokens[i], value)) << tokens[i];
        expected.push_back(value);
        text += tokens[i];
        text += separators[i % std::size(separators)];
    }
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{64}, std::size_t{4093},
                              text.size()}) {
        series_parse parse = parse_in_pieces(text, piece);
        EXPECT_EQ(parse.bad_line, 0) << "pieces of " << piece;
        ASSERT_EQ(parse.count, static_cast<int>(tokens.size())) << "pieces of " << piece;
        int mismatches = 0;
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            if (bits_of(state.dist[i][0]) != bits_of(expected[i]) && mismatches++ < 5)
                ADD_FAILURE() << tokens[i] << " read as " << state.dist[i][0] << ", pieces of " << piece;
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST_F(fast_paths, a_token_that_isnt_a_number_is_refused_on_its_line)
{
    // Each is preceded by three good values over lines that a CR, VT or FF doesn't end.
    const std::string refused[] = {
        "1.5abc", "1e", "1e+", "-", "+", ".", "abc", "0x", "1..2", "--1", "1,5", "e5", "nan(", "0x1p",
        "+-1", "1.5\xa0" "2", std::string("1.5\0", 4), "4.931e", "infinit",
    };
    for (const std::string& token : refused) {
        double ignored;
        ASSERT_FALSE(strtod_whole(token, ignored)) << token;
        std::string text = "1.0\r\n2.0 \v\f3.0\n\n" + token + "\n4.0\n";
        for (std::size_t piece : {std::size_t{1}, std::size_t{5}, text.size()}) {
            series_parse parse = parse_in_pieces(text, piece);
            EXPECT_EQ(parse.bad_line, 4) << token << ", pieces of " << piece;
            EXPECT_EQ(parse.count, 3) << token << ", pieces of " << piece;
        }
    }
}

// The reader's chunks are 64 KiB: a token that starts a few bytes before a chunk's end is read
// whole from two chunks.
TEST_F(fast_paths, a_value_across_the_end_of_a_chunk_is_read_whole)
{
    const char* path = "fast_paths_straddle.dat";
    for (std::size_t padding = 65520; padding <= 65540; ++padding) {
        std::string text(padding, ' ');
        text += "-1234.56789e-3\n4.931\n";
        std::FILE* file = std::fopen(path, "w");
        ASSERT_NE(file, nullptr);
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
        reading(path, 1);
        ASSERT_EQ(state.total_points, 2) << "padding " << padding;
        EXPECT_EQ(bits_of(state.dist[0][1]), bits_of(-1.23456789)) << "padding " << padding;
        EXPECT_EQ(bits_of(state.dist[1][1]), bits_of(4.931)) << "padding " << padding;
    }
    std::remove(path);
}

TEST_F(fast_paths, the_draws_are_the_values_of_the_never_seeded_rand)
{
    // The C standard makes the never-seeded sequence that of seed 1: this restarts it whatever
    // else in this process has called rand() before.
    std::srand(1);
    start_bootstrap();
    constexpr int draws = 10'000'000;
    int first_difference = draws;
    for (int i = 0; i < draws; ++i) {
        if (next_draw() != std::rand()) {
            first_difference = i;
            break;
        }
    }
    EXPECT_EQ(first_difference, draws);
}

struct bootstrap_case {
    const char* name;
    int frames;
    int points;
    int points_in_model;
};

// Each count is what rand() % frames and the lock test give, draw by draw, which is how the
// bootstrap has always been defined.
TEST_F(fast_paths, the_counts_are_those_of_rand_modulo_the_frame_count)
{
    const bootstrap_case cases[] = {
        {"one frame", 1, 3, 250},
        {"two frames", 2, 4, 250},
        {"three frames", 3, 4, 251},
        {"seven frames", 7, 10, 1000},
        {"a thousand frames", 1000, 30, 250},
        {"a power of two", 4096, 20, 500},
        {"one short of the table", max_frames - 1, 20, 2000},
        {"the whole table", max_frames, 20, 2000},
        {"no draws", 1000, 5, 0},
        {"a negative draw count", 1000, 5, -3},
    };
    for (const bootstrap_case& c : cases) {
        zeroing();
        state.total_points = c.frames;
        state.points = c.points;
        state.points_in_model = c.points_in_model;
        // Locked in runs of varying length, with NaN distances among the unlocked frames.
        for (int i = 0; i < c.frames; ++i) {
            bool locked = (i / 3 + i / 17) % 2 == 0 || c.frames == 1;
            state.dist[i][0] = locked ? 8.0 : (i % 5 == 0 ? std::nan("") : 12.0);
            state.dist[i][1] = locked ? 3.0 : 2.0;
        }
        for (int r = 0; r < c.points; ++r)
            disp(r);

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
