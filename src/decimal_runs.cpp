// The bytes of 64 at a time are classed by vector comparisons into bit masks; the tokens are
// found in the masks, and each one's digits are gathered by one byte shuffle and combined by
// multiply-adds. A window takes the tokens that start in its first 56 bytes, which end within
// it when they are short decimals, and the next window starts 56 bytes on: the windows are
// classed one after another whatever their tokens hold.
#include "decimal_runs.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define IONLOCK_DECIMAL_RUNS 1
#endif

#ifdef IONLOCK_DECIMAL_RUNS

namespace {

constexpr int window_step = 56;
constexpr std::uint64_t step_bytes = (std::uint64_t{1} << window_step) - 1;
// Tokens of at most eight bytes start at least a byte apart: 28 in the bytes of a step.
constexpr int most_per_window = window_step / 2;
static_assert(most_per_window == decimal_run_room, "a run reads a window while it has room for all the window may hold");

// The shuffle that takes the digits of a token of `length` bytes with its point at byte `point`
// (0 where it has none) to bytes 0 to 7, the last digit in byte 7 and zeros before the first;
// bytes 8 to 15 are zeros.
struct shuffle_table {
    alignas(16) std::array<std::array<std::int8_t, 16>, 9 * 8> entry{};

    constexpr shuffle_table()
    {
        for (int length = 1; length <= 8; ++length)
            for (int point = 0; point < 8; ++point) {
                auto& e = entry[static_cast<std::size_t>(length * 8 + point)];
                int digits = point == 0 ? length : length - 1;
                for (int j = 0; j < 16; ++j) {
                    int i = j - (8 - digits);
                    e[static_cast<std::size_t>(j)] =
                        j >= 8 || i < 0 ? std::int8_t{-128} : static_cast<std::int8_t>(point != 0 && i >= point ? i + 1 : i);
                }
            }
    }
};
constexpr shuffle_table shuffles;

constexpr double powers_of_ten[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};

struct classes {
    std::uint64_t white;  // isspace: space and \t \n \v \f \r
    std::uint64_t digit;
    std::uint64_t point;
    std::uint64_t newline;
};

[[gnu::target("ssse3"), gnu::always_inline]] inline std::uint64_t mask_of(__m128i a, __m128i b, __m128i c, __m128i d)
{
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(a))) |
           static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(b))) << 16 |
           static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(c))) << 32 |
           static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(d))) << 48;
}

[[gnu::target("ssse3"), gnu::always_inline]] inline classes classify(const char* p)
{
    __m128i white[4];
    __m128i digit[4];
    __m128i point[4];
    __m128i newline[4];
    for (int k = 0; k < 4; ++k) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        // Unsigned comparisons by way of the minimum: x - 9 <= 4 holds for \t to \r alone.
        __m128i control = _mm_sub_epi8(x, _mm_set1_epi8('\t'));
        __m128i control_space = _mm_cmpeq_epi8(_mm_min_epu8(control, _mm_set1_epi8('\r' - '\t')), control);
        white[k] = _mm_or_si128(control_space, _mm_cmpeq_epi8(x, _mm_set1_epi8(' ')));
        __m128i digit_value = _mm_sub_epi8(x, _mm_set1_epi8('0'));
        digit[k] = _mm_cmpeq_epi8(_mm_min_epu8(digit_value, _mm_set1_epi8(9)), digit_value);
        point[k] = _mm_cmpeq_epi8(x, _mm_set1_epi8('.'));
        newline[k] = _mm_cmpeq_epi8(x, _mm_set1_epi8('\n'));
    }
    return {mask_of(white[0], white[1], white[2], white[3]), mask_of(digit[0], digit[1], digit[2], digit[3]),
            mask_of(point[0], point[1], point[2], point[3]), mask_of(newline[0], newline[1], newline[2], newline[3])};
}

// The integer of the token's digits: pairs, fours and the eight combined by multiply-adds.
[[gnu::target("ssse3"), gnu::always_inline]] inline int digits_of(const char* token, int length, int point)
{
    __m128i x = _mm_sub_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(token)), _mm_set1_epi8('0'));
    __m128i order = _mm_load_si128(reinterpret_cast<const __m128i*>(shuffles.entry[static_cast<std::size_t>(length * 8 + point)].data()));
    __m128i digits = _mm_shuffle_epi8(x, order);
    __m128i pairs = _mm_maddubs_epi16(digits, _mm_setr_epi8(10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1));
    __m128i fours = _mm_madd_epi16(pairs, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));
    __m128i eight = _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1));
    return _mm_cvtsi128_si32(eight);
}

[[gnu::target("ssse3")]] decimal_run read_run(const char* p, const char* end, double* out, int room)
{
    decimal_run run{p, 0, 0, false};
    const char* window = p;
    // The byte before p counts as white space: p starts a token.
    std::uint64_t white_before = 1;
    std::uint64_t digit_before = 0;
    // Past the white space that ends the last value: a token may end beyond its window's step.
    const char* taken_to = p;
    int n = 0;
    long long lines = 0;
    while (end - window >= decimal_run_reach && room - n >= most_per_window) {
        classes c = classify(window);
        std::uint64_t starts = ~c.white & ((c.white << 1) | white_before) & step_bytes;
        std::uint64_t ends = c.white & ~((c.white << 1) | white_before);
        // The end of a token the last window took.
        ends &= ~((starts & (0 - starts)) - 1);
        std::uint64_t others = ~(c.white | c.digit);
        std::uint64_t inner_points = c.point & ((c.digit << 1) | digit_before) & (c.digit >> 1);
        while (starts != 0) {
            int s = std::countr_zero(starts);
            int e = std::countr_zero(ends);  // 64 where the token goes on past the window
            std::uint64_t token = (e == 64 ? 0 : std::uint64_t{1} << e) - (std::uint64_t{1} << s);
            std::uint64_t marks = others & token;
            if (e - s > 8 || (marks & ~inner_points) != 0 || (marks & (marks - 1)) != 0) {
                run.stop = window + s;
                run.values = n;
                run.lines = lines + std::popcount(c.newline & ((std::uint64_t{1} << s) - 1));
                run.declined = true;
                return run;
            }
            int length = e - s;
            int point = marks == 0 ? 0 : std::countr_zero(marks) - s;
            int fraction = point == 0 ? 0 : length - 1 - point;
            out[2 * static_cast<std::ptrdiff_t>(n)] = static_cast<double>(digits_of(window + s, length, point)) / powers_of_ten[fraction];
            ++n;
            taken_to = window + e + 1;
            starts &= starts - 1;
            ends &= ends - 1;
        }
        lines += std::popcount(c.newline & step_bytes);
        white_before = (c.white >> (window_step - 1)) & 1;
        digit_before = (c.digit >> (window_step - 1)) & 1;
        window += window_step;
    }
    // Up to the next window, or on past the white space of a token that ended beyond it.
    run.stop = window;
    if (taken_to > window) {
        run.stop = taken_to;
        lines += taken_to[-1] == '\n';
    }
    run.values = n;
    run.lines = lines;
    return run;
}

}  // namespace

bool reads_decimal_runs()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

decimal_run read_decimal_run(const char* p, const char* end, double* out, int room)
{
    if (!reads_decimal_runs())
        return {p, 0, 0, false};
    return read_run(p, end, out, room);
}

#else

bool reads_decimal_runs()
{
    return false;
}

decimal_run read_decimal_run(const char* p, const char*, double*, int)
{
    return {p, 0, 0, false};
}

#endif
