// The draw sequence: the values of the never-seeded rand(), and a jump to any place in them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "draw_sequence.h"

namespace {

std::vector<std::uint32_t> words_of(const draw_sequence& draws)
{
    return {draws.words, draws.words + draw_lag};
}

// Moves the sequence on by `steps` values, in blocks as the bootstrap draws them.
void step(draw_sequence& draws, std::uint64_t steps)
{
    std::uint32_t values[draw_block];
    while (steps > 0) {
        int count = steps < draw_block ? static_cast<int>(steps) : draw_block;
        fill_draws(draws, values, count);
        steps -= static_cast<std::uint64_t>(count);
    }
}

TEST(draw_sequence, its_first_hundred_million_values_are_those_of_the_never_seeded_rand)
{
#ifndef __GLIBC__
    GTEST_SKIP() << "the sequence is glibc's; elsewhere the program calls rand() itself";
#else
    // The C standard makes the never-seeded sequence that of seed 1: this restarts it whatever
    // else in this process has called rand() before.
    std::srand(1);
    draw_sequence draws;
    start_draws(draws);
    constexpr long long total = 100'000'000;
    // Blocks of every length from 1 up, so that a fault at a block's edge shows too.
    std::uint32_t values[draw_block];
    long long first_difference = -1;
    int count = 1;
    for (long long done = 0; done < total && first_difference < 0; done += count) {
        count = static_cast<int>(std::min<long long>(count % draw_block + 1, total - done));
        fill_draws(draws, values, count);
        for (int i = 0; i < count; ++i) {
            if (static_cast<int>(values[i]) != std::rand()) {
                first_difference = done + i;
                break;
            }
        }
    }
    EXPECT_EQ(first_difference, -1) << "the first value that differs";
#endif
}

TEST(draw_sequence, a_jump_lands_where_as_many_single_steps_do)
{
    // Places near the ends of the first state (31 words), of the three words that glibc's
    // seeding repeats, and of a block; then 20 places up to 10^8 drawn at random.
    std::vector<std::uint64_t> places = {0, 1, 2, 3, 4, 27, 28, 29, 30, 31, 32, 33, 34, 35,
                                         61, 62, 63, 64, 2047, 2048, 2049, 4096};
    std::mt19937_64 random_places(20261230);
    std::uniform_int_distribution<std::uint64_t> up_to(1, 100'000'000);
    for (int i = 0; i < 20; ++i)
        places.push_back(up_to(random_places));
    std::sort(places.begin(), places.end());

    draw_sequence stepped;
    start_draws(stepped);
    std::uint64_t at = 0;
    for (std::uint64_t place : places) {
        step(stepped, place - at);
        at = place;
        draw_sequence jumped;
        jump_draws(jumped, place);
        EXPECT_EQ(words_of(jumped), words_of(stepped)) << "place " << place;
    }
}

// The other way to a far place: the state vector times a power of the recurrence's 31 x 31
// companion matrix, by repeated squaring, which shares nothing with the jump but the start.
using matrix = std::vector<std::vector<std::uint32_t>>;

matrix product(const matrix& a, const matrix& b)
{
    matrix c(draw_lag, std::vector<std::uint32_t>(draw_lag, 0));
    for (int i = 0; i < draw_lag; ++i)
        for (int k = 0; k < draw_lag; ++k)
            for (int j = 0; j < draw_lag; ++j)
                c[i][j] += a[i][k] * b[k][j];
    return c;
}

std::vector<std::uint32_t> words_by_matrix(std::uint64_t place)
{
    // One step: words 1 to 30 move down, the new word is word 0 plus word 28.
    matrix one_step(draw_lag, std::vector<std::uint32_t>(draw_lag, 0));
    for (int i = 0; i + 1 < draw_lag; ++i)
        one_step[i][i + 1] = 1;
    one_step[draw_lag - 1][0] = 1;
    one_step[draw_lag - 1][draw_lag - 3] = 1;
    matrix power(draw_lag, std::vector<std::uint32_t>(draw_lag, 0));
    for (int i = 0; i < draw_lag; ++i)
        power[i][i] = 1;
    for (matrix square = one_step; place > 0; place >>= 1, square = product(square, square))
        if (place & 1)
            power = product(power, square);

    draw_sequence start;
    start_draws(start);
    std::vector<std::uint32_t> words(draw_lag, 0);
    for (int i = 0; i < draw_lag; ++i)
        for (int j = 0; j < draw_lag; ++j)
            words[i] += power[i][j] * start.words[j];
    return words;
}

TEST(draw_sequence, a_jump_past_two_to_the_32_lands_where_the_companion_matrix_says)
{
    const std::uint64_t two_32 = std::uint64_t{1} << 32;
    // The last place a bootstrap can reach is 50000 resamples of 2^31 - 1 draws.
    const std::uint64_t places[] = {12345, two_32 - 1, two_32, two_32 + 1, two_32 + 31,
                                    std::uint64_t{50000} * 2147483647};
    for (std::uint64_t place : places) {
        draw_sequence jumped;
        jump_draws(jumped, place);
        EXPECT_EQ(words_of(jumped), words_by_matrix(place)) << "place " << place;
    }
}

TEST(draw_sequence, stepping_across_two_to_the_32_meets_every_jump_on_the_way)
{
    const std::uint64_t from = (std::uint64_t{1} << 32) - 40;
    draw_sequence stepped;
    jump_draws(stepped, from);
    for (std::uint64_t place = from; place <= from + 80; ++place) {
        draw_sequence jumped;
        jump_draws(jumped, place);
        ASSERT_EQ(words_of(jumped), words_of(stepped)) << "place " << place;
        step(stepped, 1);
    }
    // A place cut to 32 bits would land at the start again.
    draw_sequence far, near;
    jump_draws(far, std::uint64_t{1} << 32);
    start_draws(near);
    EXPECT_NE(words_of(far), words_of(near));
}

}  // namespace
