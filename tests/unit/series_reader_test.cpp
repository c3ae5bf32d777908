// The parsing of a series text into the frame table, whole and in pieces.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "run_state.h"
#include "series_reader.h"

namespace {

struct reader_case {
    const char* name;
    std::string text;
    std::vector<double> values;  // what the column holds afterwards, frame by frame
    int bad_line = 0;
    bool too_many = false;
};

// Feeds the text as the reader does: in two pieces cut at `cut`, the unconsumed rest of the
// first piece offered again in front of the second.
series_parse parse_in_two(const std::string& text, std::size_t cut, int column)
{
    series_parse parse;
    parse.column = column;
    std::string first = text.substr(0, cut);
    std::size_t used = parse_series(parse, first.c_str(), first.size(), cut == text.size());
    if (cut == text.size() || parse.bad_line != 0 || parse.too_many)
        return parse;
    std::string rest = first.substr(used) + text.substr(cut);
    parse_series(parse, rest.c_str(), rest.size(), true);
    return parse;
}

const double inf = INFINITY;

const reader_case cases[] = {
    {"one per line", "1.5\n2.25\n3\n", {1.5, 2.25, 3.0}},
    {"no final newline", "1.5\n2.25\n3", {1.5, 2.25, 3.0}},
    {"blanks and tabs on one line", "1.5 2.25\t\t3  \n", {1.5, 2.25, 3.0}},
    {"carriage returns", "1.5\r\n2.25\r\n", {1.5, 2.25}},
    {"vertical tab and form feed", "1.5\v2.25\f3", {1.5, 2.25, 3.0}},
    {"signs, exponents, hex", "+1.5 -2 1e1 2.5E-1 0x10 0x1p-1", {1.5, -2.0, 10.0, 0.25, 16.0, 0.5}},
    {"infinities", "inf -INF infinity", {inf, -inf, inf}},
    {"out of range", "1e999 -1e999 1e-999", {inf, -inf, 0.0}},
    {"empty", "", {}},
    {"only white space", " \n\t\r\n", {}},
    {"header line", "# distance\n1.0\n", {}, 1},
    {"partly a number", "1.0\n2.0\n\n1.5abc\n", {1.0, 2.0}, 4},
    {"exponent without digits", "1.0 1e\n", {1.0}, 1},
    {"comma as decimal mark", "1.0\n2,5\n", {1.0}, 2},
    {"NUL byte in a token", std::string("1.0\n2\0" "5\n", 7), {1.0}, 2},
};

class series_reader : public ::testing::Test {
protected:
    void SetUp() override { state = run_state{}; }
};

TEST_F(series_reader, parses_every_case_whole_and_split_at_every_byte)
{
    for (const reader_case& c : cases) {
        for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
            SCOPED_TRACE(std::string(c.name) + ", cut at " + std::to_string(cut));
            state = run_state{};
            series_parse parse = parse_in_two(c.text, cut, no_column);
            EXPECT_EQ(parse.bad_line, c.bad_line);
            EXPECT_EQ(parse.too_many, c.too_many);
            ASSERT_EQ(parse.count, static_cast<int>(c.values.size()));
            for (std::size_t k = 0; k < c.values.size(); ++k) {
                EXPECT_EQ(state.dist[k][no_column], c.values[k]);
                EXPECT_EQ(state.dist[k][cc_column], 0.0) << "the other column is left alone";
            }
        }
    }
}

TEST_F(series_reader, reads_nan_and_subnormals_as_strtod_does)
{
    const char text[] = "nan -nan nan(123) 4.9e-324";
    series_parse parse;
    parse_series(parse, text, sizeof text - 1, true);
    ASSERT_EQ(parse.count, 4);
    EXPECT_TRUE(std::isnan(state.dist[0][0]));
    EXPECT_TRUE(std::signbit(state.dist[1][0]));
    EXPECT_TRUE(std::isnan(state.dist[2][0]));
    EXPECT_EQ(state.dist[3][0], 4.9e-324);
}

TEST_F(series_reader, holds_as_many_values_as_the_frame_table_and_refuses_one_more)
{
    std::string text;
    for (int k = 0; k < max_frames; ++k)
        text += "1\n";
    series_parse full;
    parse_series(full, text.c_str(), text.size(), true);
    EXPECT_EQ(full.count, max_frames);
    EXPECT_FALSE(full.too_many);

    text += "2\n";
    series_parse over;
    parse_series(over, text.c_str(), text.size(), true);
    EXPECT_TRUE(over.too_many);
    EXPECT_EQ(over.count, max_frames);
}

// A shorter series read into a column that a longer one filled: the new values replace the old
// for the frames the new series covers, and the older ones stay in the frames beyond.
TEST_F(series_reader, shorter_series_overwrites_the_start_of_a_longer_one)
{
    const char longer[] = "1 2 3 4 5";
    const char shorter[] = "7 8";
    series_parse first;
    parse_series(first, longer, sizeof longer - 1, true);
    series_parse second;
    parse_series(second, shorter, sizeof shorter - 1, true);
    EXPECT_EQ(second.count, 2);
    const double expected[] = {7, 8, 3, 4, 5};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(state.dist[k][cc_column], expected[k]) << "frame " << k;
}

}  // namespace
