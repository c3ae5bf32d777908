// The lock criterion and the lock state of every frame kept, one bit a frame, as stage 3, the
// bootstrap and the correlation read it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "run_state.h"

// Whether a frame of the frame table holds the ionic lock under the current references.
bool is_locked(const double frame[2]);

// Where the frame table holds flags: sets the flag of `column` of frames first to first + count - 1
// to whether values[0], values[stride], ... are within the column's reference of
// state.flag_references, as is_locked compares them.
void flag_distances(int first, int column, const double* values, std::ptrdiff_t stride, int count);

// Sets state.flag_references, and the bounds of flag_digit_bounds from them.
void set_flag_references(double cc_reference, double no_reference);

// For values read as digits d with f of them after the point, whose value is the quotient
// d / 10^f: by f from 0 to 7, the most digits below 10^8 whose quotient is within the column's
// reference, or -1 where none is. The quotient grows with d, so d is within it exactly where d is
// at most the bound.
const std::int32_t* flag_digit_bounds(int column);

// A frame's byte of flags with `flag` set or cleared by `within`, its other flag as it was.
inline std::uint8_t with_flag(std::uint8_t flags, std::uint8_t flag, bool within)
{
    return static_cast<std::uint8_t>((flags & ~flag) | (within ? flag : 0));
}

// The same for one frame's distance, as a table is read a line at a time.
inline void flag_distance(int frame, int column, double value)
{
    std::uint8_t& flags = state.frame_flags[frame];
    flags = with_flag(flags, static_cast<std::uint8_t>(1u << column), value <= state.flag_references[column]);
}

// The frames kept of every series (those from first_frame on), back to back: bit i % 64 of
// word i / 64 is set where kept frame i is locked; the bits past the last frame are 0. 50000
// frames take a few kilobytes, which stay in the first-level cache while the frames are drawn.
extern std::vector<std::uint64_t> lock_bits;
// Per series of state.series, in order, its kept frames in lock_bits.
extern std::vector<frame_range> kept_series;
// All frames kept: the trajectory that stage 3 counts and the bootstrap draws from.
extern int kept_frames;

// Fills lock_bits and kept_series from the frame table's series under the current references
// and first_frame; without series, the frames 0 to total_points - 1 are the one series.
// Returns the number of locked frames kept.
int pack_lock_flags();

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
