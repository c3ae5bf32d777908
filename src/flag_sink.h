// The program's frame sink: a column's distances kept as lock flags in the frame table, each
// compared with the reference the command line ends with as it is read. It keeps no distance.
#pragma once
#include <cstdint>

#include "frame_sink.h"

// Sets state.flag_references, which the sinks made after it compare with.
void set_flag_references(double cc_reference, double no_reference);

struct flag_sink final : frame_sink {
    explicit flag_sink(int column);

    bool reserve(int frames) override;
    void prepare(int from, int to, int threads) override;
    void store(int frame, const double* values, int count) override;
    void store_decimals(int frame, const std::int32_t* digits, const std::int8_t* scales, int count) override;

    std::uint8_t flag;  // the column's bit of a frame's flags
    double reference;
    // By scale s from -1 to 7, at s + 1: the most digits d below 10^8 whose decimal_value(d, s)
    // is within the reference, or -1 where none is. The value grows with d, so d is within it
    // exactly where d is at most the bound, and a decimal's flag needs no division.
    std::int32_t most_digits[9];
};
