// The lock state of every frame, one bit a frame, as the bootstrap and the correlation read it.
#pragma once
#include <cstdint>

#include "run_state.h"

inline constexpr int lock_words = (max_frames + 63) / 64;

// Bit i % 64 of word i / 64 is set where frame i is locked; bits from the frame count up are 0.
// 50000 frames take 6.25 KB, which stays in the first-level cache while the frames are drawn.
extern std::uint64_t lock_bits[lock_words];

// Fills lock_bits from the frame table under the current references; returns the number of
// locked frames among frames 0 to total_points - 1.
int pack_lock_flags();

// Whether frame `frame` is locked in a table packed as lock_bits is.
inline bool frame_locked(const std::uint64_t* bits, std::uint32_t frame)
{
    return (bits[frame >> 6] >> (frame & 63)) & 1;
}

inline bool frame_locked(std::uint32_t frame)
{
    return frame_locked(lock_bits, frame);
}

// The locked frames among frames 0 to frames - 1 of a table packed as lock_bits is.
int locked_frames(const std::uint64_t* bits, int frames);
