// Clinger's fast path: a decimal whose digits, as an integer, and whose power of ten are both
// exact doubles is the one rounding of their product or quotient, which IEEE arithmetic gives
// correctly in the round-to-nearest mode that the program never leaves.
#include "decimal_fast_path.h"

#include <cfloat>
#include <cstdint>

// One rounding to double, as SSE2 does it: the x87's wider registers would round twice.
static_assert(FLT_EVAL_METHOD == 0, "the fast path needs double arithmetic evaluated in double");

namespace {

constexpr int max_power = 22;

// Integers up to 2^53 convert to double exactly.
constexpr std::uint64_t max_exact_integer = std::uint64_t{1} << 53;

// Beyond 19 digits the integer could wrap round 2^64 and pass for a small one.
constexpr int max_significant_digits = 19;

bool is_digit(char c)
{
    return static_cast<unsigned char>(c - '0') <= 9;
}

// Appends the run of digits at p to digits and returns its end.
const char* read_digits(const char* p, const char* end, std::uint64_t& digits)
{
    for (; p != end; ++p) {
        unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
        if (digit > 9)
            break;
        digits = digits * 10 + digit;
    }
    return p;
}

}  // namespace

const char* read_short_decimal(const char* begin, const char* end, double& value, int shift)
{
    const char* p = begin;
    bool negative = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+'))
        ++p;

    // Leading zeros are no significant digits, before the point or, where all before it are
    // zeros, after it; only the fraction's digits scale the value down.
    const char* digits_begin = p;
    while (p != end && *p == '0')
        ++p;
    const char* significant_begin = p;
    std::uint64_t digits = 0;
    p = read_digits(p, end, digits);
    long significant = p - significant_begin;
    bool digit_seen = p != digits_begin;
    long exponent = shift;  // the power of ten the digits are scaled by
    if (p != end && *p == '.') {
        const char* fraction_begin = ++p;
        if (digits == 0) {
            while (p != end && *p == '0')
                ++p;
        }
        significant_begin = p;
        p = read_digits(p, end, digits);
        significant += p - significant_begin;
        digit_seen = digit_seen || p != fraction_begin;
        exponent = shift - (p - fraction_begin);
    }
    if (!digit_seen)
        return nullptr;

    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool exponent_negative = p != end && *p == '-';
        if (p != end && (*p == '-' || *p == '+'))
            ++p;
        if (p == end || !is_digit(*p))
            return nullptr;
        // Held short of overflow: any written exponent this large is outside the fast path.
        long written = 0;
        for (; p != end && is_digit(*p); ++p)
            if (written < 1000)
                written = written * 10 + (*p - '0');
        exponent += exponent_negative ? -written : written;
    }

    if (significant > max_significant_digits || digits > max_exact_integer || exponent < -max_power ||
        exponent > max_power)
        return nullptr;
    double magnitude = static_cast<double>(digits);
    if (exponent < 0)
        magnitude /= powers_of_ten[-exponent];
    else
        magnitude *= powers_of_ten[exponent];
    value = negative ? -magnitude : magnitude;
    return p;
}
