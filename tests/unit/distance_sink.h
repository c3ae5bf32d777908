// The tests' frame sink: the distances a grammar stores, frame by frame, as read.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "decimal_fast_path.h"
#include "frame_sink.h"

struct distance_sink final : frame_sink {
    std::vector<double> values;  // by frame; 0.0 where no value was stored
    int reserved = 0;            // the most frames reserve was asked for

    bool reserve(int frames) override
    {
        reserved = std::max(reserved, frames);
        if (static_cast<std::size_t>(frames) > values.size())
            values.resize(static_cast<std::size_t>(frames), 0.0);
        return true;
    }
    void prepare(int, int, int) override {}
    void store(int frame, const double* from, int count) override
    {
        grow(frame + count);
        std::copy(from, from + count, values.begin() + frame);
    }
    void store_decimals(int frame, const std::int32_t* digits, const std::int8_t* scales, int count) override
    {
        grow(frame + count);
        for (int i = 0; i < count; ++i)
            values[static_cast<std::size_t>(frame + i)] = decimal_value(digits[i], scales[i]);
    }
    double at(std::size_t frame) const { return frame < values.size() ? values[frame] : 0.0; }
    double at(int frame) const { return at(static_cast<std::size_t>(frame)); }

private:
    void grow(int frames)
    {
        if (static_cast<std::size_t>(frames) > values.size())
            values.resize(static_cast<std::size_t>(frames), 0.0);
    }
};
