// The reader of runs against strtod and against the text itself: every value it takes is
// strtod's, it stops only at white space or at the first byte of a token, it has taken every
// token before its stop and counted every newline there, and what it declines is no short
// decimal. The series reader, which hands it most of a file, then refuses a bad token on its
// own line wherever the token lies among the windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bits_of.h"
#include "decimal_runs.h"
#include "distance_sink.h"
#include "plain_series.h"
#include "run_state.h"

namespace {

bool is_white(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// 1 to 8 bytes of digits, with at most one point and a digit on either side of it.
bool is_short_decimal(const std::string& token)
{
    if (token.empty() || token.size() > 8)
        return false;
    std::size_t point = token.find('.');
    for (std::size_t i = 0; i < token.size(); ++i)
        if (i != point && !is_digit(token[i]))
            return false;
    return point == std::string::npos || (point > 0 && point + 1 < token.size());
}

struct token_at {
    std::size_t begin;
    std::string text;
};

std::vector<token_at> tokens_of(const std::string& text)
{
    std::vector<token_at> tokens;
    for (std::size_t i = 0; i < text.size();) {
        if (is_white(text[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && !is_white(text[j]))
            ++j;
        tokens.push_back({i, text.substr(i, j - i)});
        i = j;
    }
    return tokens;
}

// Checks one run from the first token of the text against the text; returns the run.
decimal_run check_run(decimal_run_reader reader, const std::string& text, int room)
{
    std::vector<token_at> tokens = tokens_of(text);
    const char* begin = text.c_str() + tokens.front().begin;
    // One more of each than there is room for, which the run must leave alone.
    const auto slots = static_cast<std::size_t>(room) + 1;
    std::vector<std::int32_t> digits(slots, -1);
    std::vector<std::int8_t> fractions(slots, -1);
    std::vector<std::int32_t> at(slots, -1);
    std::vector<std::int32_t> lines(slots, -1);
    decimal_run run = reader(begin, text.c_str() + text.size(), room, {digits.data(), fractions.data(), at.data(), lines.data()});
    auto stop = static_cast<std::size_t>(run.stop - text.c_str());
    EXPECT_GE(stop, tokens.front().begin);
    EXPECT_LE(stop, text.size());
    EXPECT_LE(run.values, room);
    // A stop inside a token would lose the rest of it.
    if (stop < text.size() && stop > 0) {
        EXPECT_TRUE(is_white(text[stop]) || is_white(text[stop - 1])) << "stop at " << stop;
    }
    int before = 0;
    for (const token_at& t : tokens)
        before += t.begin < stop;
    EXPECT_EQ(run.values, before) << "the tokens before the stop";
    for (int k = 0; k < run.values && k < before; ++k) {
        const std::string& token = tokens[static_cast<std::size_t>(k)].text;
        EXPECT_TRUE(is_short_decimal(token)) << token;
        // What a token's reading says of it: where it starts, on which line, and its value, the
        // quotient of its digits by a power of ten, made here apart from the readers' own.
        const auto i = static_cast<std::size_t>(k);
        std::size_t offset = tokens[i].begin - tokens.front().begin;
        EXPECT_EQ(at[i], static_cast<std::int32_t>(offset)) << token;
        EXPECT_EQ(lines[i], std::count(text.begin() + static_cast<std::ptrdiff_t>(tokens.front().begin),
                                       text.begin() + static_cast<std::ptrdiff_t>(tokens[i].begin), '\n'))
            << token;
        double quotient = static_cast<double>(digits[i]) / std::pow(10.0, fractions[i]);
        EXPECT_EQ(bits_of(quotient), bits_of(std::strtod(token.c_str(), nullptr))) << token;
    }
    int written_past = 0;
    for (std::size_t k = static_cast<std::size_t>(run.values); k < slots; ++k)
        written_past += digits[k] != -1 || fractions[k] != -1 || at[k] != -1 || lines[k] != -1;
    EXPECT_EQ(written_past, 0) << "slots past the values taken are written";
    long long newlines = 0;
    for (std::size_t i = tokens.front().begin; i < stop; ++i)
        newlines += text[i] == '\n';
    EXPECT_EQ(run.lines, newlines);
    if (run.declined) {
        EXPECT_TRUE(stop < text.size() && !is_white(text[stop]));
        EXPECT_FALSE(is_short_decimal(tokens[static_cast<std::size_t>(before)].text)) << "declined at " << stop;
    }
    return run;
}

const char* const separators[] = {"\n", " ", "\r\n", "\t", "  \n", "\n\n", "\v", "\f", "\r", "        \n"};

// The readers this processor has: each must read as the others do.
std::vector<decimal_run_reader> readers()
{
    std::vector<decimal_run_reader> all;
    for (decimal_run_reader reader : {ssse3_run_reader(), avx2_run_reader()})
        if (reader != nullptr)
            all.push_back(reader);
    return all;
}

// Short decimals of every length and place of the point, and digits alone.
std::string random_short_decimal(std::mt19937& random)
{
    int length = std::uniform_int_distribution<int>(1, 8)(random);
    std::string token;
    for (int i = 0; i < length; ++i)
        token += static_cast<char>('0' + std::uniform_int_distribution<int>(0, 9)(random));
    if (length >= 3 && random() % 4 != 0)
        token[static_cast<std::size_t>(std::uniform_int_distribution<int>(1, length - 2)(random))] = '.';
    return token;
}

std::string random_text(std::mt19937& random, int tokens)
{
    std::string text;
    for (int k = 0; k < tokens; ++k) {
        text += random_short_decimal(random);
        text += separators[random() % std::size(separators)];
    }
    return text;
}

TEST(decimal_runs, every_short_decimal_read_is_strtods_and_nothing_before_the_stop_is_lost)
{
    if (readers().empty())
        GTEST_SKIP() << "this processor reads no runs";
    std::mt19937 random(11);
    for (int trial = 0; trial < 4000; ++trial) {
        decimal_run_reader reader = readers()[static_cast<std::size_t>(trial) % readers().size()];
        SCOPED_TRACE("trial " + std::to_string(trial));
        std::string text = random_text(random, 1 + trial % 60);
        decimal_run run = check_run(reader, text, 200);
        EXPECT_FALSE(run.declined);
        // A run reads on while a whole window is left.
        if (text.size() - tokens_of(text).front().begin >= 2 * static_cast<std::size_t>(decimal_run_reach)) {
            EXPECT_GT(run.values, 0);
        }
    }
}

// What isn't a short decimal, at every place among short ones: the run stops at its first byte
// and leaves it to the reader of all numbers. Longer tokens too: 9 bytes, and one that fills a
// window.
TEST(decimal_runs, stops_at_the_first_byte_of_what_it_does_not_read_wherever_it_lies)
{
    if (readers().empty())
        GTEST_SKIP() << "this processor reads no runs";
    const std::string declined[] = {
        "-1.5", "+1", "1e5", ".5", "5.", "1.2.3", "1..2", "123456789", "1234567.8", "0x10", "nan", "1,5",
        "1.5abc", std::string("1\0" "2", 3), "1\x01", "\xa0", std::string(70, '7'), "12345.6789",
    };
    std::mt19937 random(12);
    for (const std::string& odd : declined) {
        for (int place = 0; place < 80; ++place) {
            decimal_run_reader reader = readers()[static_cast<std::size_t>(place) % readers().size()];
            SCOPED_TRACE("'" + odd + "' after " + std::to_string(place) + " tokens");
            std::string text = random_text(random, place);
            std::size_t at = text.size();
            text += odd + "\n" + random_text(random, 30);
            decimal_run run = check_run(reader, text, 200);
            if (run.declined) {
                EXPECT_EQ(static_cast<std::size_t>(run.stop - text.c_str()), at);
            }
            // Within the first window, with a window's bytes after it, the run meets it.
            if (at < static_cast<std::size_t>(decimal_run_reach) - 8 &&
                at + 2 * static_cast<std::size_t>(decimal_run_reach) < text.size()) {
                EXPECT_TRUE(run.declined);
            }
        }
    }
}

// Room for fewer values than the text holds: the run stops before it runs out of room.
TEST(decimal_runs, takes_no_more_values_than_it_has_room_for)
{
    if (readers().empty())
        GTEST_SKIP() << "this processor reads no runs";
    std::string text;
    for (int k = 0; k < 400; ++k)
        text += "1\n";
    for (decimal_run_reader reader : readers())
        for (int room : {decimal_run_room, decimal_run_room + 1, 57, 100, 399, 400, 1000})
            check_run(reader, text, room);
}

// The series reader: a token that is no number among thousands of short decimals is refused on
// its own line, with every value before it strtod's, wherever it falls in the windows.
TEST(decimal_runs, a_bad_token_among_short_decimals_is_refused_on_its_line)
{
    std::mt19937 random(13);
    for (const char* bad : {"1.5abc", "1..2", "x", "1.5\x01"}) {
        for (int place = 0; place < 120; place += 1 + place / 20) {
            state = run_state{};
            std::string text;
            std::vector<std::string> before;
            long long line = 1;
            for (int k = 0; k < 300 + place; ++k) {
                std::string token = random_short_decimal(random);
                text += token;
                before.push_back(token);
                const char* separator = separators[random() % std::size(separators)];
                text += separator;
                for (const char* c = separator; *c != '\0'; ++c)
                    line += *c == '\n';
            }
            text += bad;
            text += "\n";
            text += random_text(random, 200);
            distance_sink distances;
            series_parse parse;
            parse.sink = &distances;
            parse_series(parse, text.c_str(), text.size(), true);
            EXPECT_EQ(parse.bad_line, line) << bad << " after " << before.size();
            ASSERT_EQ(parse.count, static_cast<int>(before.size())) << bad;
            for (std::size_t k = 0; k < before.size(); ++k)
                ASSERT_EQ(bits_of(distances.at(k)), bits_of(std::strtod(before[k].c_str(), nullptr))) << before[k];
        }
    }
}

}  // namespace
