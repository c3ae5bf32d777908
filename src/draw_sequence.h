// The sequence of the never-seeded rand() of glibc, computed here rather than called for: its
// TYPE_3 generator, a word at a time in blocks, and a jump to any place in it.
#pragma once
#include <cstdint>

// glibc's random_r with the TYPE_3 state is the additive recurrence
//     r[i] = r[i - 3] + r[i - 31]  (mod 2^32),  value r[i] >> 1,
// so the 31 words before a place in the sequence are all there is to know about it.
inline constexpr int draw_lag = 31;
// The most values one fill_draws call writes.
inline constexpr int draw_block = 2048;

struct draw_sequence {
    std::uint32_t words[draw_lag];  // the recurrence's last 31 words, oldest first
};

// Places the sequence at its first value, the first value of rand() seeded with 1, which is
// how the C library's rand() starts when it is never seeded.
void start_draws(draw_sequence& draws);

// Places the sequence at value `place` from its first (0 is the first value), in about a
// microsecond for any place: what start_draws and `place` single steps would give.
void jump_draws(draw_sequence& draws, std::uint64_t place);

// Writes the next `count` values (0 to 2^31 - 1), 0 <= count <= draw_block, and moves on.
void fill_draws(draw_sequence& draws, std::uint32_t* values, int count);
