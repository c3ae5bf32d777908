// Packing the lock criterion's verdicts into bits.
#include "lock_flags.h"

#include <bit>

#include "lock_stats.h"

std::uint64_t lock_bits[lock_words];

int pack_lock_flags()
{
    int frames = state.total_points > 0 ? state.total_points : 0;
    for (int word = 0; word < lock_words; ++word) {
        std::uint64_t bits = 0;
        int first = word * 64;
        for (int bit = 0; bit < 64 && first + bit < frames; ++bit)
            bits |= static_cast<std::uint64_t>(is_locked(state.dist[first + bit])) << bit;
        lock_bits[word] = bits;
    }
    return locked_frames(lock_bits, frames);
}

int locked_frames(const std::uint64_t* bits, int frames)
{
    int locked = 0;
    for (int word = 0; word < (frames + 63) / 64; ++word)
        locked += std::popcount(bits[word]);
    return locked;
}
