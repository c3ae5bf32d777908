// The readings of a number, from the fastest to strtod, each taking what the one before declined.
#include "number_reader.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>

namespace {

bool is_digit(char c)
{
    return static_cast<unsigned char>(c - '0') <= 9;
}

// The token must be a number read whole, as "%lf" and strtod read one: "1.5abc" is not.
bool parse_value(const char* begin, const char* end, double& value)
{
    char* stop = nullptr;
    value = std::strtod(begin, &stop);
    return stop == end && stop != begin;
}

// from_chars gives what strtod gives for a plain decimal number of normal magnitude, and does
// it several times faster. It refuses a leading '+' and hexadecimal floats, and reports an error
// where strtod gives inf or 0; its zeros, subnormals, infinities and NaNs are left to strtod too,
// so that only a normal value read to a white space or the end of the data is taken from it.
// Returns the end of the number, or nullptr when strtod has to judge the token.
const char* parse_plain(const char* begin, const char* end, double& value)
{
    auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc{} || !std::isnormal(value) || (stop != end && !is_space(*stop)))
        return nullptr;
    return stop;
}

// The readings of the values the word-at-a-time path declines or can't reach. Kept out of the
// parse loops, where the word-at-a-time path is inlined alone.
[[gnu::noinline]] const char* read_other_number(const char* begin, const char* end, double& value)
{
    const char* stop = read_short_decimal(begin, end, value);
    if (stop == nullptr || (stop != end && !is_space(*stop)))
        stop = parse_plain(begin, end, value);
    if (stop != nullptr)
        return stop;
    stop = token_end(begin, end);
    return parse_value(begin, stop, value) ? stop : nullptr;
}

// The decimal token [begin, end) with its point moved one place to the right, as text strtod
// reads: the exponent, written or not, one greater. Empty where the token has no decimal form.
std::string moved_point(const char* begin, const char* end)
{
    const char* p = begin;
    if (p != end && (*p == '+' || *p == '-'))
        ++p;
    bool digit_seen = false;
    bool point_seen = false;
    for (; p != end && (is_digit(*p) || (*p == '.' && !point_seen)); ++p) {
        digit_seen = digit_seen || *p != '.';
        point_seen = point_seen || *p == '.';
    }
    if (!digit_seen)
        return {};
    std::string text(begin, p);
    if (p == end)
        return text + "e1";
    if ((*p != 'e' && *p != 'E') || ++p == end)
        return {};
    bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    const char* digits = p;
    while (p != end && is_digit(*p))
        ++p;
    if (p != end || p == digits)
        return {};
    while (digits + 1 != end && *digits == '0')
        ++digits;
    // An exponent this long makes the value inf or 0 whatever one more is.
    if (end - digits > 18)
        return text + (negative ? "e-" : "e") + std::string(digits, end);
    long long exponent = std::strtoll(digits, nullptr, 10);
    return text + "e" + std::to_string((negative ? -exponent : exponent) + 1);
}

}  // namespace

const char* token_end(const char* begin, const char* end)
{
    const char* p = begin;
    while (p != end && !is_space(*p))
        ++p;
    return p;
}

const char* read_value(const char* begin, const char* end, double& value)
{
    // The values MD tools write are short decimals; the word-at-a-time path reads nearly all of
    // them, and the byte-at-a-time one the few near the end of the data.
    const char* stop = end - begin >= word_decimal_reach ? read_word_decimal(begin, value) : nullptr;
    return stop != nullptr ? stop : read_other_number(begin, end, value);
}

const char* read_tenfold(const char* begin, const char* end, double& value)
{
    const char* stop = end - begin >= word_decimal_reach ? read_word_decimal<true>(begin, value) : nullptr;
    if (stop != nullptr)
        return stop;
    stop = read_short_decimal(begin, end, value, 1);
    if (stop != nullptr && (stop == end || is_space(*stop)))
        return stop;
    stop = read_value(begin, end, value);
    if (stop == nullptr)
        return nullptr;
    const char* sign_end = begin + (*begin == '+' || *begin == '-');
    bool hexadecimal = end - sign_end >= 2 && sign_end[0] == '0' && (sign_end[1] | 0x20) == 'x';
    std::string text = hexadecimal ? std::string{} : moved_point(begin, stop);
    if (text.empty() || !parse_value(text.c_str(), text.c_str() + text.size(), value))
        value *= 10.0;
    return stop;
}

bool could_begin_number(const char* p, const char* end)
{
    auto is_hex_digit = [&](char c) { return is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); };
    auto is_n_char = [&](char c) { return is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '_'; };
    if (p != end && (*p == '+' || *p == '-'))
        ++p;
    auto begins_word = [&](const char* word) {
        for (const char* q = p; q != end; ++q, ++word)
            if (*word == '\0' || (*q | 0x20) != *word)
                return false;
        return true;
    };
    if (begins_word("infinity") || begins_word("nan"))
        return true;
    // Of the named forms only nan( can go on for long.
    if (end - p >= 4 && (p[0] | 0x20) == 'n' && (p[1] | 0x20) == 'a' && (p[2] | 0x20) == 'n' && p[3] == '(') {
        for (p += 4; p != end && is_n_char(*p); ++p) {
        }
        return p == end || (*p == ')' && p + 1 == end);
    }
    bool hex = end - p >= 2 && p[0] == '0' && (p[1] | 0x20) == 'x';
    if (hex)
        p += 2;
    bool digit_seen = false;
    bool point_seen = false;
    for (; p != end; ++p) {
        if (hex ? is_hex_digit(*p) : is_digit(*p))
            digit_seen = true;
        else if (*p == '.' && !point_seen)
            point_seen = true;
        else
            break;
    }
    if (p == end)
        return true;
    if (!digit_seen || (*p | 0x20) != (hex ? 'p' : 'e'))
        return false;
    ++p;
    if (p != end && (*p == '+' || *p == '-'))
        ++p;
    for (; p != end; ++p)
        if (!is_digit(*p))
            return false;
    return true;
}
