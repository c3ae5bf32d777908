// The lock flags of a column, set as its series is read.
#include "flag_sink.h"

#include "decimal_fast_path.h"
#include "frame_table.h"
#include "lock_flags.h"
#include "run_state.h"

namespace {

// The most d below 10^8 with decimal_value(d, scale) within the reference, by bisection on the
// value's own rounding, which the readers make alike.
std::int32_t most_digits_within(double reference, int scale)
{
    auto within = [&](std::int32_t d) { return within_reference(decimal_value(d, scale), reference); };
    if (!within(0))
        return -1;
    std::int32_t low = 0;           // within
    std::int32_t high = 100000000;  // not within, or past the digits read
    while (high - low > 1) {
        std::int32_t middle = low + (high - low) / 2;
        (within(middle) ? low : high) = middle;
    }
    return low;
}

}  // namespace

void set_flag_references(double cc_reference, double no_reference)
{
    state.flag_references[cc_column] = cc_reference;
    state.flag_references[no_column] = no_reference;
}

flag_sink::flag_sink(int column)
    : flag(static_cast<std::uint8_t>(1u << column)), reference(state.flag_references[column])
{
    for (int scale = -1; scale <= 7; ++scale)
        most_digits[scale + 1] = most_digits_within(reference, scale);
}

bool flag_sink::reserve(int frames)
{
    return try_reserve_frames(frames);
}

void flag_sink::prepare(int from, int to, int threads)
{
    if (threads > 1)
        prefault_frames_on_threads(from, to, threads);
    else
        prefault_frames(from, to);
}

void flag_sink::store(int frame, const double* values, int count)
{
    if (frame + count > reserved_frames())
        reserve_frames(frame + count);
    // In locals, and the flags apart from the values: a byte stored may alias anything, and the
    // reference and the table would be loaded again after each one.
    const double within = reference;
    const std::uint8_t bit = flag;
    std::uint8_t* __restrict flags = state.frame_flags + frame;
    const double* __restrict from = values;
    for (int i = 0; i < count; ++i)
        flags[i] = with_flag(flags[i], bit, within_reference(from[i], within));
}

void flag_sink::store_decimals(int frame, const std::int32_t* digits, const std::int8_t* scales, int count)
{
    if (frame + count > reserved_frames())
        reserve_frames(frame + count);
    const std::uint8_t bit = flag;
    std::int32_t bounds[9];
    for (int s = 0; s < 9; ++s)
        bounds[s] = most_digits[s];
    std::uint8_t* __restrict flags = state.frame_flags + frame;
    for (int i = 0; i < count; ++i)
        flags[i] = with_flag(flags[i], bit, digits[i] <= bounds[scales[i] + 1]);
}
