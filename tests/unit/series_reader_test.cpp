// The parsing of a series text into the frame table, whole and in pieces, against strtod.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "bits_of.h"
#include "distance_sink.h"
#include "number_reader.h"
#include "plain_parts.h"
#include "plain_series.h"
#include "run_state.h"
#include "series_reader.h"
#include "split_cuts.h"

namespace {

// What "%lf" makes of a whole token: a value only when strtod reads all of it.
bool strtod_whole(const std::string& token, double& value)
{
    char* stop = nullptr;
    value = std::strtod(token.c_str(), &stop);
    return stop != token.c_str() && stop == token.c_str() + token.size();
}


// Where the parses of a test store their values, emptied before each test.
distance_sink distances;

// A parse that stores into the test's sink.
series_parse new_parse(int first = 0)
{
    series_parse parse;
    parse.sink = &distances;
    parse.first = first;
    return parse;
}

struct reader_case {
    const char* name;
    std::string text;
    std::vector<double> values;  // what the column holds afterwards, frame by frame
    int bad_line = 0;
    bool too_many = false;
};

// Feeds the text to parse_series as the reader feeds it the chunks of a file: a first piece of
// `first` bytes, then pieces of `then` bytes, the unconsumed rest of each offered again in front
// of the next.
series_parse parse_fed(const std::string& text, std::size_t first, std::size_t then)
{
    series_parse parse = new_parse();
    std::string buffer;
    std::size_t next = 0;
    for (std::size_t piece = first;; piece = then) {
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

series_parse parse_in_pieces(const std::string& text, std::size_t piece)
{
    return parse_fed(text, piece, piece);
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
    void SetUp() override
    {
        state = run_state{};
        distances = distance_sink{};
    }
};

TEST_F(series_reader, parses_every_case_whole_and_split_at_every_byte)
{
    for (const reader_case& c : cases) {
        for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
            SCOPED_TRACE(std::string(c.name) + ", cut at " + std::to_string(cut));
            distances = distance_sink{};
            series_parse parse = parse_fed(c.text, cut, c.text.size());
            EXPECT_EQ(parse.bad_line, c.bad_line);
            EXPECT_EQ(parse.too_many, c.too_many);
            ASSERT_EQ(parse.count, static_cast<int>(c.values.size()));
            for (std::size_t k = 0; k < c.values.size(); ++k) {
                EXPECT_EQ(distances.at(static_cast<int>(k)), c.values[k]);
            }
        }
    }
}

TEST_F(series_reader, reads_nan_and_subnormals_as_strtod_does)
{
    const char text[] = "nan -nan nan(123) 4.9e-324";
    series_parse parse = new_parse();
    parse_series(parse, text, sizeof text - 1, true);
    ASSERT_EQ(parse.count, 4);
    EXPECT_TRUE(std::isnan(distances.at(0)));
    EXPECT_TRUE(std::signbit(distances.at(1)));
    EXPECT_TRUE(std::isnan(distances.at(2)));
    EXPECT_EQ(distances.at(3), 4.9e-324);
}

TEST_F(series_reader, holds_as_many_values_as_a_series_may_and_refuses_one_more)
{
    std::string text;
    for (int k = 0; k < max_series_values; ++k)
        text += "1\n";
    series_parse full = new_parse();
    parse_series(full, text.c_str(), text.size(), true);
    EXPECT_EQ(full.count, max_series_values);
    EXPECT_FALSE(full.too_many);

    text += "2\n";
    series_parse over = new_parse();
    parse_series(over, text.c_str(), text.size(), true);
    EXPECT_TRUE(over.too_many);
    EXPECT_EQ(over.count, max_series_values);
}

// Replicas fill the frames after those before them; all of them together hold max_frames.
TEST_F(series_reader, a_series_that_would_take_the_replicas_past_the_table_is_refused)
{
    std::string text = "1\n2\n3\n";
    series_parse last = new_parse(max_frames - 2);
    parse_series(last, text.c_str(), text.size(), true);
    EXPECT_TRUE(last.table_full);
    EXPECT_FALSE(last.too_many);
    EXPECT_EQ(last.count, 2);
    EXPECT_EQ(distances.at(max_frames - 1), 2.0);
}

// A shorter series read into a column that a longer one filled: the new values replace the old
// for the frames the new series covers, and the older ones stay in the frames beyond.
TEST_F(series_reader, shorter_series_overwrites_the_start_of_a_longer_one)
{
    const char longer[] = "1 2 3 4 5";
    const char shorter[] = "7 8";
    series_parse first = new_parse();
    parse_series(first, longer, sizeof longer - 1, true);
    series_parse second = new_parse();
    parse_series(second, shorter, sizeof shorter - 1, true);
    EXPECT_EQ(second.count, 2);
    const double expected[] = {7, 8, 3, 4, 5};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(distances.at(k), expected[k]) << "frame " << k;
}

TEST_F(series_reader, every_value_read_is_the_one_strtod_reads_in_pieces_of_any_size)
{
    std::vector<std::string> tokens = number_tokens();
    ASSERT_LT(tokens.size(), static_cast<std::size_t>(max_series_values));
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
            if (bits_of(distances.at(i)) != bits_of(expected[i]) && mismatches++ < 5)
                ADD_FAILURE() << tokens[i] << " read as " << distances.at(i) << ", pieces of " << piece;
        }
        EXPECT_EQ(mismatches, 0);
    }
}

// Every width and precision of %W.Pf up to 16 and 6, as MD tools write their columns, over
// random values of every magnitude they hold: the reader gives strtod's bits for each, read
// whole and in pieces that cut the values at every place, and read_value agrees on its own.
TEST_F(series_reader, every_width_and_precision_of_fixed_point_reads_as_strtod_reads_it)
{
    std::mt19937_64 random(3);
    std::string text;
    std::vector<std::string> tokens;
    char value[64];
    for (int width = 0; width <= 16; ++width) {
        for (int precision = 0; precision <= 6; ++precision) {
            for (int k = 0; k < 40; ++k) {
                double magnitude = std::pow(10.0, std::uniform_real_distribution<double>(-4.0, 8.0)(random));
                double v = k % 4 == 0 ? -magnitude : magnitude;
                std::snprintf(value, sizeof value, "%*.*f", width, precision, v);
                text += value;
                text += k % 5 == 0 ? " " : "\n";
                tokens.push_back(value);
            }
        }
    }
    for (std::size_t piece : {std::size_t{5}, std::size_t{61}, text.size()}) {
        distances = distance_sink{};
        series_parse parse = parse_in_pieces(text, piece);
        EXPECT_EQ(parse.bad_line, 0);
        ASSERT_EQ(parse.count, static_cast<int>(tokens.size())) << "pieces of " << piece;
        int mismatches = 0;
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            double want = std::strtod(tokens[i].c_str(), nullptr);
            if (bits_of(distances.at(i)) != bits_of(want) && mismatches++ < 5)
                ADD_FAILURE() << "'" << tokens[i] << "' read as " << distances.at(i) << ", pieces of " << piece;
        }
        EXPECT_EQ(mismatches, 0);
    }
    for (const std::string& token : tokens) {
        // White space after it, so that the word-at-a-time path may load its words.
        std::string line = token + "\n" + std::string(24, ' ');
        const char* begin = line.c_str() + line.find_first_not_of(' ');
        double got = 0.0;
        EXPECT_EQ(read_value(begin, line.c_str() + line.size(), got), line.c_str() + token.size()) << token;
        EXPECT_EQ(bits_of(got), bits_of(std::strtod(token.c_str(), nullptr))) << token;
    }
}

TEST_F(series_reader, a_token_that_isnt_a_number_is_refused_on_its_line)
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

// The reader's chunks are 64 KiB and one byte: a token that starts a few bytes before a chunk's
// end is read whole from two chunks.
TEST_F(series_reader, a_value_across_the_end_of_a_chunk_is_read_whole)
{
    const char* path = "fast_paths_straddle.dat";
    for (std::size_t padding = 65520; padding <= 65540; ++padding) {
        std::string text(padding, ' ');
        text += "-1234.56789e-3\n4.931\n";
        std::FILE* file = std::fopen(path, "w");
        ASSERT_NE(file, nullptr);
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
        ASSERT_EQ(read_series_file(path, distances, 0), 2) << "padding " << padding;
        EXPECT_EQ(bits_of(distances.at(0)), bits_of(-1.23456789)) << "padding " << padding;
        EXPECT_EQ(bits_of(distances.at(1)), bits_of(4.931)) << "padding " << padding;
    }
    std::remove(path);
}

// A file of more than a megabyte, as a 10^6-frame series is, read in ranges on threads: the
// values strtod reads, whatever the number of ranges, for a replica's first frame too.
std::string large_series(std::vector<double>& values)
{
    std::mt19937_64 random(5);
    std::vector<std::string> tokens = number_tokens();
    std::string text;
    char value[64];
    for (std::size_t i = 0; text.size() < (std::size_t{3} << 19); ++i) {
        // Mostly the decimals MD tools write; now and then any other number strtod reads.
        if (i % 50 == 49) {
            text += tokens[random() % tokens.size()];
        } else {
            int width = static_cast<int>(random() % 14);
            int precision = static_cast<int>(random() % 5);
            std::snprintf(value, sizeof value, "%*.*f", width, precision,
                          static_cast<double>(random() % 2000000) / 1000.0 - 100.0);
            text += value;
        }
        text += separators[random() % std::size(separators)];
    }
    values.clear();
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p != end) {
        while (p != end && std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        if (p == end)
            break;
        char* stop = nullptr;
        values.push_back(std::strtod(p, &stop));
        p = stop;
    }
    return text;
}

// What read_plain_in_parts makes of the text as a file; the file's offset must be where it was. The
// file is named after the test, which ctest may run beside the others in one directory.
int read_file_in_parts(const std::string& text, int first, int threads, long long size = -1)
{
    std::string name = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".dat";
    const char* path = name.c_str();
    std::FILE* out = std::fopen(path, "wb");
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    int fd = open(path, O_RDONLY);
    int values = read_plain_in_parts(fd, size >= 0 ? size : static_cast<long long>(text.size()), distances, first, threads);
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 0) << "the reader of chunks reads from the start";
    close(fd);
    std::remove(path);
    return values;
}

TEST_F(series_reader, a_large_file_read_in_ranges_on_threads_gives_strtods_values)
{
    std::vector<double> values;
    std::string text = large_series(values);
    for (int threads : {2, 3, 7, 16}) {
        for (int first : {0, 123457}) {
            SCOPED_TRACE("threads " + std::to_string(threads) + ", first frame " + std::to_string(first));
            ASSERT_EQ(read_file_in_parts(text, first, threads), static_cast<int>(values.size()));
            int mismatches = 0;
            for (std::size_t i = 0; i < values.size(); ++i) {
                if (bits_of(distances.at(first + static_cast<int>(i))) != bits_of(values[i]) && mismatches++ < 5)
                    ADD_FAILURE() << "value " << i << " read as " << distances.at(first + i) << ", not " << values[i];
            }
            EXPECT_EQ(mismatches, 0);
        }
    }
}

// A range is read in pieces of 64 KiB from its start: a long value across the end of a piece is
// read whole, and so is one across the end of a range that is also the end of a piece (a file of
// 2 MiB cut at 1 MiB among others), which the range before reads on past its end.
TEST_F(series_reader, a_value_across_a_piece_or_a_range_end_read_in_ranges_is_read_whole)
{
    const std::string token = "-1234.5678901234567890123e-3";
    for (std::size_t cut : {std::size_t{64} << 10, std::size_t{1} << 20, (std::size_t{1} << 20) + (std::size_t{64} << 10)}) {
        for (std::size_t before : {std::size_t{1}, std::size_t{13}, token.size() - 1}) {
            SCOPED_TRACE("cut " + std::to_string(cut) + ", bytes before it " + std::to_string(before));
            std::string text;
            while (text.size() + 5 <= cut - before - 1)
                text += "4.75\n";
            text.append(cut - before - 1 - text.size(), ' ');
            text += "\n" + token + "\n";
            std::size_t at = text.size();
            while (text.size() + 5 <= std::size_t{2} << 20)
                text += "0.25\n";
            text.append((std::size_t{2} << 20) - text.size(), '\n');
            std::size_t values = (cut - before - 1) / 5 + 1 + (text.size() - at) / 5;
            if (cut == std::size_t{1} << 20) {
                std::vector<std::size_t> starts = range_starts(text.size(), 2);
                ASSERT_NE(std::find(starts.begin(), starts.end(), cut), starts.end());
            }
            ASSERT_EQ(read_file_in_parts(text, 0, 2), static_cast<int>(values));
            std::size_t i = (cut - before - 1) / 5;
            EXPECT_EQ(bits_of(distances.at(i - 1)), bits_of(4.75));
            EXPECT_EQ(bits_of(distances.at(i)), bits_of(-1.2345678901234567890123));
            EXPECT_EQ(bits_of(distances.at(i + 1)), bits_of(0.25));
        }
    }
}

// Anything the reader of chunks has a message for is left to it, so that the message, its line
// and which of two faults comes first are its own: a fault near the start, at the start of a
// range and just before it, and at the end.
TEST_F(series_reader, a_large_file_with_anything_to_report_is_left_to_the_reader_of_chunks)
{
    std::vector<double> values;
    const std::string good = large_series(values);
    ASSERT_GT(read_file_in_parts(good, 0, 4), 0);
    const std::vector<std::size_t> starts = range_starts(good.size(), 4);
    ASSERT_GE(starts.size(), std::size_t{2});
    const std::size_t second = starts[1];
    const std::string faults[] = {
        "1.5abc", "x", "\x01", "4.5\x01", std::string("2\0" "5", 3), std::string(1, '\0'),
        "1." + std::string(70000, '0'),  // a number, but longer than a chunk holds
        "# distance", "@ title",          // tables of columns begin so
    };
    for (const std::string& fault : faults) {
        for (std::size_t at : {std::size_t{0}, std::size_t{10}, second, second - 2, good.size()}) {
            SCOPED_TRACE("fault " + std::to_string(fault.size()) + " bytes long at " + std::to_string(at));
            std::string text = good;
            text.insert(std::min(at, text.size()), "\n" + fault + "\n");
            EXPECT_EQ(read_file_in_parts(text, 0, 4), -1);
        }
    }
    // One value more than a file may hold, and a replica that would fill the table past its end.
    std::string many;
    for (int i = 0; i <= max_series_values; ++i)
        many += "1\n";
    EXPECT_EQ(read_file_in_parts(many, 0, 4), -1);
    EXPECT_EQ(read_file_in_parts(good, max_frames - static_cast<int>(values.size()) + 1, 4), -1);
    EXPECT_GT(read_file_in_parts(good, max_frames - static_cast<int>(values.size()), 4), 0);
    // A file that grew, or shrank, after its size was taken.
    EXPECT_EQ(read_file_in_parts(good, 0, 4, static_cast<long long>(good.size()) - 1), -1);
    EXPECT_EQ(read_file_in_parts(good, 0, 4, static_cast<long long>(good.size()) + 1), -1);
    // Nor is a file small enough to be read sooner without threads taken, nor a run on one.
    EXPECT_EQ(read_file_in_parts(good.substr(0, std::size_t{1} << 19), 0, 4), -1);
    EXPECT_EQ(read_file_in_parts(good, 0, 1), -1);
}

// A table written without its header, as gmx distance -xvg none writes one, against a plain series
// of several values a line: only lines of one count k >= 2 whose first number rises are a table.
TEST_F(series_reader, a_table_without_its_header_is_told_from_a_wrapped_series)
{
    struct start_case {
        const char* name;
        std::string text;
        bool at_end;
        int numbers;  // k, or 0 for a plain series
    };
    std::string hundred_lines;
    for (int i = 0; i < 100; ++i)
        hundred_lines += std::to_string(i) + ".000 0.3" + std::to_string(i % 10) + "\n";
    const start_case starts[] = {
        {"gmx distance -xvg none", "   0.000   0.8210\n 200.000   0.7950\n 400.000   0.8030\n", true, 2},
        {"a time and six distances, CRLF", "0 0.5 0.4 0.3 0.6 0.7 0.2\r\n1 0.9 0.8 0.7 0.6 0.5 0.45\r\n", true, 7},
        {"blank lines among them", "\n  \n0 3.5\n\n1 2.5\n", true, 2},
        {"no newline at the end of the file", "0 3.5\n1 2.5", true, 2},
        {"a last line cut in the first chunk, not yet at the end", "0 3.5\n1 2.5\n2 4", false, 2},
        {"the first 100 lines rise, the 101st does not", hundred_lines + "0.000 0.3\n", false, 2},
        {"one line", "0 3.5\n", true, 0},
        {"one line and a cut one", "0 3.5\n1 2", false, 0},
        {"one value a line", "3.5\n2.5\n4.5\n", true, 0},
        {"wrapped: the first column falls", "3.1 2.9\n2.8 3.5\n", true, 0},
        {"wrapped: the first column repeats", "3.1 2.9\n3.1 3.5\n", true, 0},
        {"wrapped: another count on a line", "1 2 3\n4 5\n", true, 0},
        {"not all numbers", "0 3.5\n1 x\n", true, 0},
        {"a table with a header", "# t d\n0 3.5\n1 2.5\n", true, 0},
        {"empty", "", true, 0},
    };
    for (const start_case& c : starts)
        EXPECT_EQ(headerless_table_numbers(c.text.c_str(), c.text.size(), c.at_end), c.numbers) << c.name;
}

}  // namespace
