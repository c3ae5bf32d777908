// The series reader's fast path against strtod: where it reads a token whole, it gives the value
// strtod gives, bit for bit, and it reads the short decimals that series files hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bits_of.h"
#include "decimal_fast_path.h"

namespace {

// What the fast path makes of a token held in a buffer of exactly its size, without the
// terminating NUL, so that a read past its end is caught by the address sanitizer.
struct fast_reading {
    bool taken = false;      // read whole: the number ends where the token does
    double value = 0.0;
    std::ptrdiff_t end = -1; // where the number ended, -1 where the fast path declined
};

fast_reading read_fast(const std::string& token)
{
    std::vector<char> bytes(token.begin(), token.end());
    fast_reading r;
    const char* begin = bytes.data();
    const char* stop = read_short_decimal(begin, begin + bytes.size(), r.value);
    if (stop != nullptr) {
        r.end = stop - begin;
        r.taken = stop == begin + bytes.size();
    }
    return r;
}

// Checks that a token the fast path reads whole is one strtod reads whole to the same bits.
void expect_as_strtod(const std::string& token, const fast_reading& r)
{
    if (!r.taken)
        return;
    char* stop = nullptr;
    double want = std::strtod(token.c_str(), &stop);
    EXPECT_EQ(stop, token.c_str() + token.size()) << token << ": strtod doesn't read it whole";
    EXPECT_EQ(bits_of(r.value), bits_of(want)) << token << " read as " << r.value << ", strtod gives " << want;
}

struct fast_case {
    const char* token;
    bool taken;  // whether the fast path reads it whole rather than leaving it to strtod
};

const fast_case cases[] = {
    // As MD tools write distances.
    {"9.123", true}, {"11.651", true}, {"0.000", true}, {"123456.789", true}, {"2.675", true},
    {"0.1", true}, {"0.3", true}, {"4.35", true},
    // Zeros and signs: -0 is negative zero, as strtod gives it.
    {"0", true}, {"-0", true}, {"-0.000", true}, {"+0.0", true}, {"-0e5", true},
    {"-1.5", true}, {"+1.5", true}, {"+.5", true}, {"-.5e1", true}, {"5.", true},
    {"-", false}, {"+", false}, {"--1", false}, {"+-1", false}, {"-+1", false}, {"-.", false},
    // Leading zeros are no significant digits, before the point nor after it.
    {"007.250", true}, {"-00.0100", true}, {"000", true}, {"0.000123", true},
    {"00000000000000000000000000001", true}, {"0000000000000000000000000.5", true},
    {"0.0000000000000000000001", true},    // 10^-22, the smallest exact power of ten
    {"0.00000000000000000000001", false},  // 10^-23
    // The digits' integer at 2^53 and past it.
    {"9007199254740992", true}, {"9007199254740993", false}, {"9007199254740.991", true},
    {"9007199254740992e-22", true}, {"9007199254740993e-22", false}, {"9007199254740992e22", true},
    {"1.0000000000000002", false}, {"0.30000000000000004", false},
    // 19 and 20 significant digits: the integer of 20 can wrap round 2^64 to a small one.
    {"1234567890123456789", false}, {"0.0000000000000000001234567890123456789", false},
    {"18446744073709551616", false},      // 2^64, which wraps to 0
    {"18446744073709551617", false},      // wraps to 1
    {"36893488147419103233", false},      // 2^65 + 1, wraps to 1
    {"1844674407370955161.7", false},     // 2^64 + 1, over ten, wraps to 0.1
    {"1000000000000000000000", false},    // 10^21 is exact, but its digits exceed 2^53
    // Exponents at the edge of the fast path.
    {"1e22", true}, {"1e23", false}, {"1e-22", true}, {"1e-23", false}, {"1E+22", true},
    {"0.5e23", true}, {"50e21", true}, {"1.5e+22", true}, {"4.5e21", true}, {"123e-24", false},
    {"1e0022", true}, {"1e-0022", true}, {"1e0", true}, {"1E-5", true}, {"12.5e-1", true},
    {"1e99999999999999999999", false}, {"1e-99999999999999999999", false}, {"0e999", false},
    {"1e", false}, {"1e+", false}, {"1e-", false}, {"1.5E", false},
    // Products of exact operands that fall half-way between two doubles: the multiplication
    // rounds to the even one, as strtod does, both up and down. (A quotient w / 10^k with w at
    // most 2^53 is never half-way.)
    {"9007199254740988e1", true}, {"9007199254740980e1", true},
    {"9007199254738944e5", true}, {"9007199254734848e5", true},
    {"9006786937880576e16", true}, {"9007061815787520e16", true},
    {"5629499534213120e22", true}, {"7881299347898368e22", true},
    // Not plain decimals, or not whole: left to strtod.
    {"", false}, {".", false}, {"e5", false}, {"inf", false}, {"nan", false}, {"0x10", false},
    {"1.5.2", false}, {"1,5", false}, {"1..2", false}, {"1.5abc", false}, {"4e-324", false},
};

TEST(decimal_fast_path, reads_what_it_can_and_agrees_with_strtod)
{
    for (const fast_case& c : cases) {
        SCOPED_TRACE(c.token);
        fast_reading alone = read_fast(c.token);
        EXPECT_EQ(alone.taken, c.taken);
        expect_as_strtod(c.token, alone);
        // What follows a number is not read into it: the reader checks that white space ends it.
        for (const char* after : {" 7", "\n", "x"}) {
            fast_reading followed = read_fast(std::string(c.token) + after);
            EXPECT_EQ(followed.end, alone.end) << "followed by '" << after << "'";
            if (alone.taken) {
                EXPECT_EQ(bits_of(followed.value), bits_of(alone.value));
            }
        }
    }
}

// Every value of three decimals below 1000, as %.3f writes distances, of either sign.
TEST(decimal_fast_path, reads_every_value_written_with_three_decimals)
{
    char token[32];
    int mismatches = 0;
    for (int thousandths = 0; thousandths < 1000000; ++thousandths) {
        for (int sign : {1, -1}) {
            std::snprintf(token, sizeof token, "%s%d.%03d", sign < 0 ? "-" : "", thousandths / 1000,
                          thousandths % 1000);
            double value = 0.0;
            const char* end = token + std::strlen(token);
            const char* stop = read_short_decimal(token, end, value);
            if ((stop != end || bits_of(value) != bits_of(std::strtod(token, nullptr))) && mismatches++ < 5)
                ADD_FAILURE() << token << " read as " << value;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Random decimals of up to 15 significant digits and a power of ten from 10^-22 to 10^22,
// written with leading zeros, a point anywhere and an exponent or none: all within the fast
// path. Then the same with up to 25 digits and powers beyond: whatever it takes, strtod agrees.
TEST(decimal_fast_path, random_short_decimals_read_as_strtod_reads_them)
{
    std::mt19937_64 random(20240613);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    int taken_beyond = 0;
    for (int round = 0; round < 200000; ++round) {
        bool within = round % 2 == 0;
        int digit_count = within ? pick(1, 15) : pick(1, 25);
        std::string digits;
        for (int i = 0; i < digit_count; ++i)
            digits += static_cast<char>('0' + (i == 0 ? pick(1, 9) : pick(0, 9)));
        // The value is digits × 10^power, written as digits with `fraction` of them after the
        // point (zeros put in front where there are more) and an exponent where one is needed.
        int power = within ? pick(-22, 22) : pick(-40, 40);
        int fraction = -power;
        int exponent = 0;
        if (power > 0 || pick(0, 2) == 0) {
            fraction = pick(0, digit_count);
            exponent = power + fraction;
        }
        std::string token = pick(0, 3) == 0 ? "-" : "";
        token.append(static_cast<std::size_t>(pick(0, 2)), '0');
        std::size_t whole = static_cast<std::size_t>(std::max(digit_count - fraction, 0));
        if (whole == 0)
            token += '0';
        token.append(digits, 0, whole);
        token += '.';
        token.append(static_cast<std::size_t>(std::max(fraction - digit_count, 0)), '0');
        token.append(digits, whole);
        if (exponent != 0 || pick(0, 4) == 0) {
            token += 'e';
            token += std::to_string(exponent);
        }

        fast_reading r = read_fast(token);
        if (within)
            EXPECT_TRUE(r.taken) << token;
        else
            taken_beyond += r.taken;
        expect_as_strtod(token, r);
        if (::testing::Test::HasFailure())
            return;
    }
    EXPECT_GT(taken_beyond, 0);
}

// Random strings of the characters a decimal is made of: whatever the fast path reads whole is
// a number strtod reads whole to the same value.
TEST(decimal_fast_path, random_strings_of_number_characters_never_disagree_with_strtod)
{
    const char alphabet[] = "0123456789+-.eE";
    std::mt19937_64 random(7);
    int taken = 0;
    for (int round = 0; round < 300000; ++round) {
        std::string token(random() % 12 + 1, ' ');
        for (char& c : token)
            c = alphabet[random() % (sizeof alphabet - 1)];
        fast_reading r = read_fast(token);
        taken += r.taken;
        expect_as_strtod(token, r);
        if (::testing::Test::HasFailure())
            return;
    }
    EXPECT_GT(taken, 1000);
}

}  // namespace

// The word-at-a-time path on a token at `offset` in a buffer that ends word_decimal_reach bytes
// after the token's start, all it may load, so that the address sanitizer catches a load past
// it. The bytes after the token's white space are digits, which must not be read into it.
fast_reading read_word(const std::string& token, char after, std::size_t offset)
{
    std::size_t size = offset + std::max(token.size() + 1, static_cast<std::size_t>(word_decimal_reach));
    std::vector<char> bytes(size, '7');
    std::copy(token.begin(), token.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    bytes[offset + token.size()] = after;
    fast_reading r;
    const char* begin = bytes.data() + offset;
    const char* stop = read_word_decimal(begin, r.value);
    if (stop != nullptr) {
        r.end = stop - begin;
        r.taken = stop == begin + token.size();
    }
    return r;
}

// Digits before and after the point of every count from 0 to 9, so that the point and the
// white space fall at every byte of the first word and of the second, at every alignment of
// the token: the counts of 1 to 7 either side are read, bit for bit as strtod reads them,
// and the rest are declined, whatever follows the white space.
TEST(decimal_fast_path, word_at_a_time_reads_its_decimals_at_every_place_in_the_words)
{
    std::mt19937_64 random(11);
    int checked = 0;
    for (int whole = 0; whole <= 9; ++whole) {
        for (int fraction = -1; fraction <= 9; ++fraction) {  // -1: no point
            for (int trial = 0; trial < 20; ++trial) {
                std::string token = trial % 3 == 0 ? "-" : "";
                for (int i = 0; i < whole; ++i)
                    token += static_cast<char>('0' + random() % 10);
                if (fraction >= 0)
                    token += '.';
                for (int i = 0; i < fraction; ++i)
                    token += static_cast<char>('0' + random() % 10);
                bool readable = whole >= 1 && whole <= 7 && fraction != 0 && fraction <= 7;
                for (char after : {'\n', ' ', '\t', '\r', '\v', '\f'}) {
                    for (std::size_t offset = 0; offset < 8; ++offset) {
                        SCOPED_TRACE(token + ", offset " + std::to_string(offset));
                        fast_reading r = read_word(token, after, offset);
                        EXPECT_EQ(r.taken, readable);
                        if (!r.taken) {
                            EXPECT_EQ(r.end, -1) << "a token not read whole is declined, not cut short";
                        }
                        expect_as_strtod(token, r);
                        ++checked;
                    }
                }
                if (::testing::Test::HasFailure())
                    return;
            }
        }
    }
    EXPECT_GT(checked, 10000);
}

// What ends a short decimal must be white space; anything else leaves the token to the paths
// that read any number, or find it isn't one.
TEST(decimal_fast_path, word_at_a_time_declines_what_is_no_short_plain_decimal)
{
    const char* declined[] = {"1.5e3", "1.5x", "1,5", "1..5", "1.5.", "--1", "+1.5", "-.5", ".5", "5.",
                              "1-", "12345678", "1.23456789", "0x12"};
    for (const char* token : declined) {
        for (char after : {'\n', '\0'}) {
            fast_reading r = read_word(token, after, 3);
            EXPECT_EQ(r.end, -1) << token;
        }
    }
    // A NUL is no white space: strtod would stop at it, but the token goes on to the next one.
    EXPECT_EQ(read_word("4.931", '\0', 0).end, -1);
}
