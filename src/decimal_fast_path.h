// The fast paths of the number reader: short plain decimals such as 9.123, read without strtod,
// and the rules every reader of series files shares: what white space is, and the powers of ten
// whose quotients make the values. Nothing here knows of files, frames or references.
#pragma once
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// isspace in the C locale, which the program never leaves: space and \t \n \v \f \r.
inline bool is_space(char c)
{
    return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t';
}

// Every power of ten up to 10^22 is an exact double; 10^23 is not.
inline constexpr double powers_of_ten[] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22,
};

// The value of a short decimal read as its digits, an integer below 2^53, and its scale, the
// power of ten they are divided by: -1 (ten times the digits, a tenfold reading of a number
// without a point) to 22. One correctly rounded operation, which is strtod's value for the
// decimal; every reader and the flags' digit bounds make the quotient here, so that it is the
// same double wherever it is made.
inline double decimal_value(std::int64_t digits, int scale)
{
    auto d = static_cast<double>(digits);
    return scale < 0 ? d * 10 : d / powers_of_ten[scale];
}

// Reads the number at [begin, end) when it is a plain decimal (a sign, digits with at most one
// decimal point, an optional exponent) whose value one correctly rounded IEEE operation gives
// exactly: at most 19 significant digits, their integer no more than 2^53, and a power of ten
// from 10^-22 to 10^22. The value is then what strtod gives for the same characters. Returns
// the end of the number, which the caller must check ends the token; returns nullptr when the
// text is anything else, for a full conversion to judge. A `shift` of 1 reads ten times the
// number, as the decimal with its point moved one place to the right.
const char* read_short_decimal(const char* begin, const char* end, double& value, int shift = 0);

// Bytes from `begin` on that read_word_decimal may load: a sign, then two words of eight.
constexpr long word_decimal_reach = 17;

namespace word_decimal {

// Digits are taken from a word's low bytes first, as a little-endian load puts them.
static_assert(std::endian::native == std::endian::little, "the word-at-a-time reader loads little-endian words");

inline std::uint64_t load(const char* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// 0x80 in each byte of the word that isn't an ASCII digit, 0 in each that is. The low seven bits
// are added apart from the high one, so that no byte carries into the next.
inline std::uint64_t non_digits(std::uint64_t word)
{
    std::uint64_t x = word ^ 0x3030303030303030;
    return (((x & 0x7f7f7f7f7f7f7f7f) + 0x7676767676767676) | x) & 0x8080808080808080;
}

// The integer of the n digits (1 to 8) in the word's low bytes, the first the most significant:
// pairs, then fours, then the eight are combined by three multiplications. Whatever the bytes
// above the digits hold is shifted out, borrows from the subtraction with it.
inline std::uint64_t digits_value(std::uint64_t word, int n)
{
    word = (word - 0x3030303030303030) << (8 * (8 - n));
    word = word * 10 + (word >> 8);
    word = ((word & 0x000000ff000000ff) * (100 + (1000000ULL << 32)) +
            ((word >> 16) & 0x000000ff000000ff) * (1 + (10000ULL << 32))) >> 32;
    return word & 0xffffffff;
}

// Bit c set for each white space byte c: space and \t \n \v \f \r, all below 64.
inline constexpr std::uint64_t white_space_bits = 0x100003e00;

// The first eight of the powers of ten as integers, made from the one table.
inline constexpr std::array<std::uint64_t, 8> integer_powers_of_ten = [] {
    std::array<std::uint64_t, 8> powers{};
    for (std::size_t i = 0; i < powers.size(); ++i)
        powers[i] = static_cast<std::uint64_t>(powers_of_ten[i]);
    return powers;
}();

}  // namespace word_decimal

namespace word_decimal {

// The unsigned decimal at p, as read_word_decimal reads one after its sign; 16 bytes from p
// must be readable. With `tenfold`, ten times the decimal: its point moved one place to the
// right, still one correctly rounded quotient.
template <bool tenfold = false>
inline const char* read_unsigned(const char* p, double& value)
{
    std::uint64_t word = load(p);
    // The first byte below '!' ends the token: white space, or a control byte that makes it no
    // short decimal. Only that first one is marked exactly (a borrow runs on from it), and the
    // token's end depends on nothing else, so that the next value's reading can start while
    // this one's digits are still being checked and converted.
    std::uint64_t below = (word - 0x2121212121212121) & ~word & 0x8080808080808080;
    if (below != 0) {
        int length = std::countr_zero(below) >> 3;
        unsigned ending = (word >> (8 * length)) & 0xff;
        if (length == 0 || ((white_space_bits >> ending) & 1) == 0)
            return nullptr;
        // The bytes before the ending that aren't digits: none, or one point with a digit on
        // either side of it. (below ^ (below - 1)) >> 1 covers the bytes before the ending.
        std::uint64_t marks = non_digits(word) & ((below ^ (below - 1)) >> 1);
        int count = length;
        int fraction = 0;
        if (marks != 0) {
            int point = std::countr_zero(marks) >> 3;
            fraction = length - 1 - point;
            if ((marks & (marks - 1)) != 0 || ((word >> (8 * point)) & 0xff) != '.' || point == 0 || fraction == 0)
                return nullptr;
            std::uint64_t before_point = ((marks & -marks) >> 7) - 1;
            word = (word & before_point) | ((word >> 8) & ~before_point);
            count = length - 1;
        }
        // Signed, which converts in one instruction: the digits are below 10^7.
        value = decimal_value(static_cast<std::int64_t>(digits_value(word, count)), fraction - (tenfold ? 1 : 0));
        return p + length;
    }

    // Eight bytes or more: up to seven digits in the first word, the fraction in a second.
    std::uint64_t marks = non_digits(word);
    if (marks == 0)
        return nullptr;
    int whole = std::countr_zero(marks) >> 3;
    if (whole == 0 || p[whole] != '.')
        return nullptr;
    std::uint64_t fraction_word = load(p + whole + 1);
    std::uint64_t fraction_marks = non_digits(fraction_word);
    if (fraction_marks == 0)
        return nullptr;
    int fraction = std::countr_zero(fraction_marks) >> 3;
    const char* end = p + whole + 1 + fraction;
    if (fraction == 0 || !is_space(*end))
        return nullptr;
    std::uint64_t digits =
        digits_value(word, whole) * integer_powers_of_ten[static_cast<std::size_t>(fraction)] + digits_value(fraction_word, fraction);
    value = decimal_value(static_cast<std::int64_t>(digits), fraction - (tenfold ? 1 : 0));
    return end;
}

}  // namespace word_decimal

// Reads the decimals MD tools write, eight bytes at a time: an optional '-', 1 to 7 digits, and
// optionally a point and 1 to 7 digits, ended by a white space byte. At most 14 digits are an
// exact double and 10^7 is one, so their one correctly rounded quotient is strtod's value.
// Returns the end of the number (the white space byte), or nullptr for anything else, which the
// byte-at-a-time paths then read. At least word_decimal_reach bytes from begin must be readable.
// With `tenfold`, ten times the number, as the decimal with its point one place to the right.
template <bool tenfold = false>
inline const char* read_word_decimal(const char* begin, double& value)
{
    if (*begin != '-')
        return word_decimal::read_unsigned<tenfold>(begin, value);
    const char* end = word_decimal::read_unsigned<tenfold>(begin + 1, value);
    value = -value;
    return end;
}
