// The draw sequence: glibc's TYPE_3 random_r, seeded with 1, as a recurrence of our own.
#include "draw_sequence.h"

#include <cstring>

namespace {

// glibc's seeding (srandom_r): r[0] is the seed, r[1] to r[30] follow by the Park-Miller
// generator, r[31] to r[33] repeat r[0] to r[2], the recurrence runs from r[34] on, and its
// first 310 values (ten times the lag) are thrown away. Value k of rand() is then
// r[344 + k] >> 1, and the state at place k holds r[313 + k] to r[343 + k].
constexpr int discarded = 10 * draw_lag;

// The words r[0] to r[count - 1] from seed 1.
void seeded_words(std::uint32_t* r, int count)
{
    r[0] = 1;
    for (int i = 1; i < draw_lag; ++i)
        r[i] = static_cast<std::uint32_t>(16807 * std::uint64_t{r[i - 1]} % 2147483647);
    for (int i = draw_lag; i < count; ++i)
        r[i] = i < draw_lag + 3 ? r[i - draw_lag] : r[i - 3] + r[i - draw_lag];
}

// The first value of the sequence is r[first_value] >> 1.
constexpr int first_value = draw_lag + 3 + discarded;

// Polynomials in x modulo x^31 - x^28 - 1, the recurrence's characteristic polynomial, with
// coefficients mod 2^32: if x^n = c_0 + c_1 x + ... + c_30 x^30 there, then for every i
// r[i + n] = c_0 r[i] + c_1 r[i + 1] + ... + c_30 r[i + 30], because r[i + 31] = r[i + 28] + r[i]
// is x^31 = x^28 + 1.
struct lag_polynomial {
    std::uint32_t c[draw_lag];
};

// Folds the terms of degree 31 to 60 back, x^k = x^(k - 3) + x^(k - 31), highest first.
lag_polynomial reduced(std::uint32_t (&product)[2 * draw_lag - 1])
{
    for (int k = 2 * draw_lag - 2; k >= draw_lag; --k) {
        product[k - 3] += product[k];
        product[k - draw_lag] += product[k];
    }
    lag_polynomial result;
    std::memcpy(result.c, product, sizeof result.c);
    return result;
}

lag_polynomial squared(const lag_polynomial& a)
{
    // Each product of two different coefficients comes twice.
    std::uint32_t product[2 * draw_lag - 1] = {};
    for (int i = 0; i < draw_lag; ++i) {
        product[2 * i] += a.c[i] * a.c[i];
        for (int j = i + 1; j < draw_lag; ++j)
            product[i + j] += 2 * a.c[i] * a.c[j];
    }
    return reduced(product);
}

lag_polynomial times_x(const lag_polynomial& a)
{
    std::uint32_t product[2 * draw_lag - 1] = {};
    std::memcpy(product + 1, a.c, sizeof a.c);
    return reduced(product);
}

}  // namespace

void start_draws(draw_sequence& draws)
{
    std::uint32_t r[first_value];
    seeded_words(r, first_value);
    std::memcpy(draws.words, r + first_value - draw_lag, sizeof draws.words);
}

void jump_draws(draw_sequence& draws, std::uint64_t place)
{
    // x^place by squaring, from the highest bit of place down.
    lag_polynomial power = {};
    power.c[0] = 1;
    int top = 63;
    while (top >= 0 && ((place >> top) & 1) == 0)
        --top;
    for (int bit = top; bit >= 0; --bit) {
        power = squared(power);
        if ((place >> bit) & 1)
            power = times_x(power);
    }
    // The words at place 0 and the 30 after them give, through the power, the 31 words at
    // `place`.
    constexpr int base = first_value - draw_lag;
    std::uint32_t r[base + 2 * draw_lag - 1];
    seeded_words(r, base + 2 * draw_lag - 1);
    for (int t = 0; t < draw_lag; ++t) {
        std::uint32_t word = 0;
        for (int j = 0; j < draw_lag; ++j)
            word += power.c[j] * r[base + t + j];
        draws.words[t] = word;
    }
}

void fill_draws(draw_sequence& draws, std::uint32_t* values, int count)
{
    for_each_draw(draws, count, [&](std::uint32_t value) { *values++ = value; });
}
