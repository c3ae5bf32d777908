// libFuzzer target for the series parser: every input is parsed whole and in pieces, and each
// result must agree with a reading of the same bytes that shares nothing with the parser but
// strtod itself.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "decimal_fast_path.h"
#include "flag_sink.h"
#include "frame_sink.h"
#include "frame_table.h"
#include "plain_series.h"
#include "run_state.h"

namespace {

// What a series of these bytes is: the values, and where and why the reading stopped.
struct reading_result {
    std::vector<double> values;
    int line = 1;             // line of the next byte, or of the token the reading stopped at
    int bad_line = 0;
    bool too_many = false;    // a value beyond max_series_values
    bool table_full = false;  // a value beyond max_frames, counting from the first frame
    std::size_t stop = 0;     // offset where the reading stopped: the end, or the refused token
};

// White space as isspace sees it in the C locale, spelled out rather than asked for.
bool is_white(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The reading the parser must agree with: a token is a number when strtod consumes all of it.
// A token holding a NUL byte is copied whole, so strtod stops at the NUL and it is no number.
reading_result expected_reading(const std::uint8_t* data, std::size_t size, int first)
{
    reading_result r;
    int count = 0;
    std::size_t pos = 0;
    while (pos < size) {
        if (is_white(data[pos])) {
            if (data[pos] == '\n')
                ++r.line;
            ++pos;
            continue;
        }
        std::size_t end = pos;
        while (end < size && !is_white(data[end]))
            ++end;
        std::string token(reinterpret_cast<const char*>(data + pos), end - pos);
        char* stop = nullptr;
        double value = std::strtod(token.c_str(), &stop);
        if (stop != token.c_str() + token.size()) {
            r.bad_line = r.line;
            r.stop = pos;
            return r;
        }
        if (count == max_series_values || first + count == max_frames) {
            (count == max_series_values ? r.too_many : r.table_full) = true;
            r.stop = pos;
            return r;
        }
        r.values.push_back(value);
        ++count;
        pos = end;
    }
    r.stop = size;
    return r;
}

// A value the parser never writes unless it has gone wrong: a NaN whose payload strtod can only
// give for "nan(0x...)" with these very digits.
double sentinel()
{
    std::uint64_t bits = 0x7ff8'dead'beef'0001ULL;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool same_bits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The distances as the parser stores them, frame by frame, in a table as long as the frame
// table's, so that frames near max_frames are reached too: only the frames restored are touched.
struct distance_sink final : frame_sink {
    std::vector<double> values = std::vector<double>(static_cast<std::size_t>(max_frames));
    int stored_past = 0;  // frames stored at or beyond max_frames

    bool reserve(int) override { return true; }
    void prepare(int, int, int) override {}
    void put(int frame, double value)
    {
        if (frame < 0 || frame >= max_frames)
            ++stored_past;
        else
            values[static_cast<std::size_t>(frame)] = value;
    }
    void store(int frame, const double* from, int count) override
    {
        for (int i = 0; i < count; ++i)
            put(frame + i, from[i]);
    }
    void store_decimals(int frame, const std::int32_t* digits, const std::int8_t* scales, int count) override
    {
        for (int i = 0; i < count; ++i)
            put(frame + i, decimal_value(digits[i], scales[i]));
    }
};

distance_sink* distances;

[[noreturn]] void fail(const char* what, std::size_t index = 0)
{
    std::fprintf(stderr, "parse_series disagrees: %s (at %zu)\n", what, index);
    std::abort();
}

// Frames [from, to) set to the sentinel, where a parse may write.
void restore(int from, int to)
{
    for (int k = from; k < to && k < max_frames; ++k)
        distances->values[static_cast<std::size_t>(k)] = sentinel();
    distances->stored_past = 0;
}

// The frames a parse of `size` bytes may reach: a value and its separator take two bytes, the
// last value one.
int reach(int first, std::size_t size)
{
    return first + static_cast<int>(size / 2) + 2;
}

// Checks the distances stored by a parse that started at frame `first`.
void check_table(const reading_result& want, int first)
{
    const int count = static_cast<int>(want.values.size());
    for (int k = 0; k < count; ++k) {
        double got = distances->values[static_cast<std::size_t>(first + k)];
        double expected = want.values[static_cast<std::size_t>(k)];
        bool equal = std::isnan(expected) ? std::isnan(got) : same_bits(got, expected);
        if (!equal)
            fail("value", static_cast<std::size_t>(k));
    }
    int next = first + count;
    if (next < max_frames && !same_bits(distances->values[static_cast<std::size_t>(next)], sentinel()))
        fail("value kept past the count", static_cast<std::size_t>(next));
    if (distances->stored_past != 0)
        fail("a frame stored beyond the frame table", static_cast<std::size_t>(distances->stored_past));
}

void check_parse(const series_parse& got, const reading_result& want, int first)
{
    if (got.count != static_cast<int>(want.values.size()))
        fail("count", static_cast<std::size_t>(got.count));
    if (first + got.count > max_frames)
        fail("count beyond capacity", static_cast<std::size_t>(got.count));
    if (got.bad_line != want.bad_line)
        fail("line of the token that isn't a number", static_cast<std::size_t>(got.bad_line));
    if (got.too_many != want.too_many)
        fail("too_many");
    if (got.table_full != want.table_full)
        fail("table_full");
    if (got.line != want.line)
        fail("line", static_cast<std::size_t>(got.line));
}

series_parse start(frame_sink& sink, int first)
{
    series_parse parse;
    parse.sink = &sink;
    parse.first = first;
    return parse;
}

// The whole input in one buffer, as a file shorter than one chunk is read.
void parse_whole(const std::uint8_t* data, std::size_t size, const reading_result& want, int first)
{
    std::vector<char> buffer(data, data + size);
    buffer.push_back('\0');
    restore(first, reach(first, size));
    series_parse parse = start(*distances, first);
    std::size_t used = parse_series(parse, buffer.data(), size, true);
    check_parse(parse, want, first);
    if (used != want.stop)
        fail("bytes consumed", used);
    check_table(want, first);
}

// Parses the input in pieces of the given sizes (cycled), as the file reader offers it: what a
// piece left unconsumed is offered again in front of the next one.
series_parse parse_fed(const std::uint8_t* data, std::size_t size, frame_sink& sink, int first,
                       const std::vector<std::size_t>& pieces)
{
    std::vector<char> buffer;
    series_parse parse = start(sink, first);
    std::size_t fed = 0;
    std::size_t kept = 0;
    for (std::size_t p = 0;; ++p) {
        std::size_t piece = std::min(pieces[p % pieces.size()], size - fed);
        buffer.resize(kept);
        buffer.insert(buffer.end(), data + fed, data + fed + piece);
        fed += piece;
        bool at_end = fed == size;
        std::size_t len = buffer.size();
        buffer.push_back('\0');
        std::size_t used = parse_series(parse, buffer.data(), len, at_end);
        if (used > len)
            fail("consumed more than offered", used);
        if (parse.bad_line != 0 || parse.too_many || parse.table_full || at_end)
            break;
        kept = len - used;
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(used));
    }
    return parse;
}

void parse_in_pieces(const std::uint8_t* data, std::size_t size, const reading_result& want, int first,
                     const std::vector<std::size_t>& pieces)
{
    restore(first, reach(first, size));
    series_parse parse = parse_fed(data, size, *distances, first, pieces);
    check_parse(parse, want, first);
    check_table(want, first);
}

// The same parse into the program's sink, which keeps the frames as lock flags: each value's
// flag is its comparison with the reference, made here on strtod's value, the other column's
// flag and the byte's other bits are left as they were, and no frame past the count is written.
void parse_as_flags(const std::uint8_t* data, std::size_t size, const reading_result& want, int column, int first,
                    const std::vector<std::size_t>& pieces)
{
    flag_sink flags(column);
    const int end = std::min(reach(first, size), max_frames);
    const auto untouched = static_cast<std::uint8_t>(0xa4 | (1u << (1 - column)));
    for (int k = first; k < end; ++k)
        state.frame_flags[k] = untouched;
    series_parse parse = parse_fed(data, size, flags, first, pieces);
    check_parse(parse, want, first);
    const double reference = state.flag_references[column];
    const auto flag = static_cast<std::uint8_t>(1u << column);
    for (int k = first; k < end; ++k) {
        std::size_t i = static_cast<std::size_t>(k - first);
        std::uint8_t expected = untouched;
        if (i < want.values.size())
            expected = static_cast<std::uint8_t>((untouched & ~flag) | (want.values[i] <= reference ? flag : 0));
        if (state.frame_flags[k] != expected)
            fail(i < want.values.size() ? "lock flag" : "flag written past the count", i);
    }
}

bool initialised = false;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!initialised) {
        // The whole table at once, as address space: only the frames restored are touched.
        reserve_frames(max_frames);
        distances = new distance_sink;
        initialised = true;
    }
    // Once from an empty table, and once a few frames short of full, so that short inputs reach
    // the capacity too, as the last of the replicas does.
    const int near_full = max_frames - static_cast<int>(size % 8);
    for (int first : {0, near_full}) {
        const int column = first == 0 ? 0 : 1;
        reading_result want = expected_reading(data, size, first);
        parse_whole(data, size, want, first);
        if (size <= 512)
            parse_in_pieces(data, size, want, first, {1});
        parse_in_pieces(data, size, want, first, {3, 1, 17});
        std::size_t seed = size;
        for (std::size_t i = 0; i < size && i < 16; ++i)
            seed = seed * 31 + data[i];
        parse_in_pieces(data, size, want, first, {seed % 97 + 1, seed % 13 + 1, 256});
        // References that the values meet now and then: 9 and 3 as a run's defaults, or a
        // value of the input itself.
        set_flag_references(want.values.empty() || seed % 2 == 0 ? 9.0 : want.values[seed % want.values.size()],
                            want.values.empty() || seed % 3 == 0 ? 3.0 : want.values[(seed / 7) % want.values.size()]);
        parse_as_flags(data, size, want, column, first, {size + 1});
        parse_as_flags(data, size, want, column, first, {seed % 97 + 1, 256});
    }
    return 0;
}
