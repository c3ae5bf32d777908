// The lock criterion and the lock state of every frame kept, one bit a frame, as stage 3, the
// bootstrap and the correlation read it. It reads no file: the frames' flags come from flag_sink.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "run_state.h"

// The lock criterion: a distance holds its part of the lock when it is at most its reference. A
// NaN distance or reference fails the comparison, so it never locks a frame. Every reader of
// distances and the bounds on digits judge by this one comparison.
inline bool within_reference(double distance, double reference)
{
    return distance <= reference;
}

// A frame's byte of flags, as the frame table holds it: bit `column` set where that column's
// distance is within its reference. The frame is locked when both are.
inline constexpr std::uint8_t both_within = (1u << cc_column) | (1u << no_column);

inline bool is_locked(std::uint8_t flags)
{
    return (flags & both_within) == both_within;
}

// The byte of flags with `flag` set or cleared by `within`, its other bits as they were.
inline std::uint8_t with_flag(std::uint8_t flags, std::uint8_t flag, bool within)
{
    return static_cast<std::uint8_t>((flags & ~flag) | (within ? flag : 0));
}

// The frames kept of every series (those from first_frame on), back to back: bit i % 64 of
// word i / 64 is set where kept frame i is locked; the bits past the last frame are 0. 50000
// frames take a few kilobytes, which stay in the first-level cache while the frames are drawn.
extern std::vector<std::uint64_t> lock_bits;
// Per series of state.series, in order, its kept frames in lock_bits.
extern std::vector<frame_range> kept_series;
// All frames kept: the trajectory that stage 3 counts and the bootstrap draws from.
extern int kept_frames;

// Fills lock_bits and kept_series from the frame table's flags and first_frame; without series, the frames 0 to total_points - 1 are the one series.
// Returns the number of locked frames kept.
int pack_lock_flags();
// The same with the frames before firsts[r] of series r dropped, each series from its own first
// frame (counted from the series' frame 0), as the detected starts of -from auto drop them.
int pack_lock_flags_from(const std::vector<int>& firsts);
// The series of the frame table: those of state.series, or frames 0 to total_points - 1.
std::vector<frame_range> table_series();

// Whether frame `frame` is locked in a table packed as lock_bits is.
inline bool frame_locked(const std::uint64_t* bits, std::uint32_t frame)
{
    return (bits[frame >> 6] >> (frame & 63)) & 1;
}

inline bool frame_locked(std::uint32_t frame)
{
    return frame_locked(lock_bits.data(), frame);
}

// The locked frames among frames 0 to frames - 1 of a table packed as lock_bits is.
int locked_frames(const std::uint64_t* bits, int frames);
// The locked frames of a range of such a table, which may start and end inside a word.
int locked_frames(const std::uint64_t* bits, frame_range range);

// The flags of a range of such a table, shifted to start at bit 0 of bits[0], the bits past
// its end 0: the form the correlation reads.
void copy_range(const std::uint64_t* bits, frame_range range, std::vector<std::uint64_t>& out);
