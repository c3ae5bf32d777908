// The sequence of the never-seeded rand() of glibc, computed here rather than called for: its
// TYPE_3 generator, a word at a time in blocks, and a jump to any place in it.
#pragma once
#include <cstdint>
#include <cstring>

// glibc's random_r with the TYPE_3 state is the additive recurrence
//     r[i] = r[i - 3] + r[i - 31]  (mod 2^32),  value r[i] >> 1,
// so the 31 words before a place in the sequence are all there is to know about it.
inline constexpr int draw_lag = 31;
// Values made at a time, a multiple of the three chains below: 8 KB on the stack.
inline constexpr int draw_block = 2046;

struct draw_sequence {
    std::uint32_t words[draw_lag];  // the recurrence's last 31 words, oldest first
};

// Places the sequence at its first value, the first value of rand() seeded with 1, which is
// how the C library's rand() starts when it is never seeded.
void start_draws(draw_sequence& draws);

// Places the sequence at value `place` from its first (0 is the first value), in some 15
// microseconds for any place: what start_draws and `place` single steps would give.
void jump_draws(draw_sequence& draws, std::uint64_t place);

// Writes the next `count` values (each 0 to 2^31 - 1) and moves on.
void fill_draws(draw_sequence& draws, std::uint32_t* values, int count);

// Hands the next `count` values to take(value), in order, and moves on. It is defined here so
// that what the caller does with a value is compiled into the loop that makes it: the
// bootstrap spends most of its time here, and a value that is neither stored nor loaded again
// saves a third of it.
template <class Take>
[[gnu::always_inline]] inline void for_each_draw(draw_sequence& draws, long long count, Take&& take)
{
    std::uint32_t r[draw_lag + draw_block];
    std::memcpy(r, draws.words, sizeof draws.words);
    while (count > 0) {
        int block = count < draw_block ? static_cast<int>(count) : draw_block;
        // The three newest words stay in registers as three chains. Code that the compiler
        // vectorizes stores words two at a time and loads them back three words on, across two
        // stores, which stalls the store-to-load forwarding at every value.
        std::uint32_t a = r[draw_lag - 3];
        std::uint32_t b = r[draw_lag - 2];
        std::uint32_t c = r[draw_lag - 1];
        int i = 0;
        for (; i + 3 <= block; i += 3) {
            a += r[i];
            b += r[i + 1];
            c += r[i + 2];
            r[i + draw_lag] = a;
            r[i + draw_lag + 1] = b;
            r[i + draw_lag + 2] = c;
            take(a >> 1);
            take(b >> 1);
            take(c >> 1);
        }
        for (; i < block; ++i) {
            std::uint32_t word = r[i] + r[i + draw_lag - 3];
            r[i + draw_lag] = word;
            take(word >> 1);
        }
        std::memmove(r, r + block, sizeof draws.words);
        count -= block;
    }
    std::memcpy(draws.words, r, sizeof draws.words);
}
