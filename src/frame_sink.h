// Where a grammar of series files stores the distances it reads, one column's, frame by frame.
// The program's sink (flag_sink) keeps of each only whether it is within its reference; a
// test's may keep the distances themselves. The grammars know no other.
#pragma once
#include <cstdint>

struct frame_sink {
    // Frames 0 to frames - 1 may be stored from now on: room for them is made at once. False
    // where the memory for it can't be had, the sink as it was.
    virtual bool reserve(int frames) = 0;
    // Frames from to to - 1 will be stored soon, after reserve(to): their memory is made ready
    // on up to `threads` threads at once.
    virtual void prepare(int from, int to, int threads) = 0;
    // Frames frame to frame + count - 1 take the values; room is made for them where there is
    // none yet. Threads may store frames of their own at once within what was reserved.
    virtual void store(int frame, const double* values, int count) = 0;
    // The same for values written as decimals: value k is decimal_value(digits[k], scales[k]).
    virtual void store_decimals(int frame, const std::int32_t* digits, const std::int8_t* scales, int count) = 0;

protected:
    ~frame_sink() = default;
};

// Values on their way to a sink, a batch at a time, so that a sink is called once for many
// frames: doubles or decimals, whichever came last, the values before flushed first. The frames
// follow one another from `frame` on.
struct frame_batch {
    static constexpr int size = 256;
    frame_sink& sink;
    int frame;  // of the first value held
    int doubles = 0;
    int decimals = 0;
    double values[size];
    std::int32_t digits[size];
    std::int8_t scales[size];

    frame_batch(frame_sink& to, int first) : sink(to), frame(first) {}
    frame_batch(const frame_batch&) = delete;
    ~frame_batch() { flush(); }

    void flush()
    {
        if (doubles != 0)
            sink.store(frame, values, doubles);
        if (decimals != 0)
            sink.store_decimals(frame, digits, scales, decimals);
        frame += doubles + decimals;
        doubles = decimals = 0;
    }
    void add(double value)
    {
        if (decimals != 0 || doubles == size)
            flush();
        values[doubles++] = value;
    }
    void add_decimal(std::int32_t value_digits, int scale)
    {
        if (doubles != 0 || decimals == size)
            flush();
        digits[decimals] = value_digits;
        scales[decimals++] = static_cast<std::int8_t>(scale);
    }
    // Room for `wanted` decimals at once, written at digits + decimals and scales + decimals:
    // the decimals' room left, after a flush where it is less than `wanted`.
    int decimal_room(int wanted)
    {
        if (doubles != 0 || size - decimals < wanted)
            flush();
        return size - decimals;
    }
};
