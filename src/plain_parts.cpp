// A large plain file is read and parsed in ranges on threads: first each range's bytes are read
// and the values that start in it counted, which gives every range the frame of its first value;
// then each range is parsed into its own frames. Only a file the threads read without a fault is
// taken; anything else is left to the reader of chunks, which reads it as if no thread had.
#include "plain_parts.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "decimal_fast_path.h"
#include "plain_series.h"
#include "run_state.h"
#include "series_parts.h"

namespace {

// Ranges are whole blocks of the split (series_parts' block): a token of 2 * block - 1 bytes or
// more covers a whole block, so a file whose every whole block holds white space has no token
// near the reader of chunks' limit of 65536 characters, which this reader leaves to it.
constexpr long long block = part_block;


// Counts the tokens that start in the range, reading it a piece at a time.
void read_range(const file_split& split, text_part& r, char* buffer)
{
    r.good = false;
    char* piece = buffer + most_carried;
    char before = ' ';
    if (r.begin > 0 && !read_bytes(split, &before, r.begin - 1, 1))
        return;
    // Eight bytes at a time, every byte up to ' ' taken for white space: a control byte is in
    // no number, so a file that holds one fails its parse below and goes to the reader of chunks.
    auto white_of = [](std::uint64_t word) {
        return ~(((word & 0x7f7f7f7f7f7f7f7f) + 0x5f5f5f5f5f5f5f5f) | word) & 0x8080808080808080;
    };
    std::uint64_t white_before = static_cast<unsigned char>(before) <= ' ';
    long long starts = 0;
    // A piece is whole blocks, and so is the range up to its end: the blocks are the file's.
    for (long long at = r.begin; at < r.end; at += static_cast<long long>(piece_size)) {
        auto length = static_cast<std::size_t>(std::min(r.end - at, static_cast<long long>(piece_size)));
        if (!read_bytes(split, piece, at, length))
            return;
        for (std::size_t b = 0; b < length; b += static_cast<std::size_t>(block)) {
            std::size_t block_end = std::min(b + static_cast<std::size_t>(block), length);
            std::uint64_t white_seen = 0;
            std::size_t i = b;
#ifdef __SSE2__
            // Sixteen bytes at a time where the vectors are there: a byte's count of starts, 0 or
            // 1, is added up in its lane, and the lanes summed before any can pass 255.
            const __m128i space = _mm_set1_epi8(' ');
            __m128i before_lane = _mm_cvtsi32_si128(white_before != 0 ? 0xff : 0);
            __m128i seen = _mm_setzero_si128();
            while (i + 16 <= block_end) {
                __m128i lanes = _mm_setzero_si128();
                for (int step = 0; step < 255 && i + 16 <= block_end; ++step, i += 16) {
                    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(piece + i));
                    __m128i white = _mm_cmpeq_epi8(_mm_min_epu8(x, space), x);
                    __m128i white_behind = _mm_or_si128(_mm_slli_si128(white, 1), before_lane);
                    lanes = _mm_sub_epi8(lanes, _mm_andnot_si128(white, white_behind));
                    seen = _mm_or_si128(seen, white);
                    before_lane = _mm_srli_si128(white, 15);
                }
                __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
                starts += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
            }
            white_before = static_cast<std::uint64_t>(_mm_cvtsi128_si32(before_lane) != 0);
            white_seen = static_cast<std::uint64_t>(_mm_movemask_epi8(seen));
#endif
            for (; i + 8 <= block_end; i += 8) {
                std::uint64_t word;
                std::memcpy(&word, piece + i, sizeof word);
                std::uint64_t white = white_of(word);
                // A start is a byte that isn't white after one that is; at most one a byte, summed
                // by one multiplication.
                std::uint64_t begun = ~white & ((white << 8) | (white_before << 7)) & 0x8080808080808080;
                starts += static_cast<long long>(((begun >> 7) * 0x0101010101010101) >> 56);
                white_seen |= white;
                white_before = white >> 63;
            }
            for (; i < block_end; ++i) {
                std::uint64_t white = static_cast<unsigned char>(piece[i]) <= ' ';
                starts += static_cast<long long>(white_before & (white ^ 1));
                white_seen |= white;
                white_before = white;
            }
            if (white_seen == 0 && block_end - b == static_cast<std::size_t>(block))
                return;
        }
    }
    r.starts = starts;
    r.good = true;
    return;
}

// The first byte at or after `at` that is white space, or the file's end; -1 on a read error
// or where none is within most_carried bytes, a token no range takes.
long long next_space(const file_split& split, char* into, long long at, long long limit)
{
    long long most = std::min(limit, at + static_cast<long long>(most_carried));
    while (at < most) {
        auto n = static_cast<std::size_t>(std::min(most - at, static_cast<long long>(4096)));
        if (!read_bytes(split, into, at, n))
            return -1;
        for (std::size_t i = 0; i < n; ++i)
            if (is_space(into[i]))
                return at + static_cast<long long>(i);
        at += static_cast<long long>(n);
    }
    return at == limit ? limit : -1;
}

// Parses the tokens that start in the range into the sink, the last one read to its end in the
// next range.
void parse_range(const file_split& split, text_part& r, char* buffer, frame_sink& sink)
{
    r.good = false;
    long long begin = r.begin;
    long long end = r.end;
    long long file_size = split.size;
    char edge = ' ';
    if (begin > 0 && !read_bytes(split, &edge, begin - 1, 1))
        return;
    if (!is_space(edge) && (begin = next_space(split, buffer, begin, end)) < 0)
        return;
    if (end < file_size && !read_bytes(split, &edge, end - 1, 1))
        return;
    if (end < file_size && !is_space(edge) && (end = next_space(split, buffer, end, file_size)) < 0)
        return;
    series_parse parse;
    parse.sink = &sink;
    parse.first = r.first;
    bool read = parse_in_pieces(split, buffer, begin, end, [&](const char* data, std::size_t len, bool at_end) {
        return parse_series(parse, data, len, at_end);
    });
    r.good = read && parse.bad_line == 0 && !parse.too_many && !parse.table_full && parse.count == r.starts;
    return;
}

}  // namespace

int read_plain_in_parts(int fd, long long size, frame_sink& sink, int first, int threads)
{
    // The frames first, as the reader of chunks makes them, for the most values the file can
    // hold: the threads' buffers and stacks then take what address space is left, not they.
    long long most = std::min<long long>(max_series_values, size / 2 + 1);
    if (!sink.reserve(static_cast<int>(std::min<long long>(first + most, max_frames))))
        return -1;
    file_split split;
    int count = split_in_parts(split, fd, size, threads);
    if (count == 0)
        return -1;
    text_part* parts = split.parts;
    // A table of columns, its first line a comment or a directive, is no plain series.
    char* bytes = split.buffer();
    for (long long at = 0; at < size;) {
        auto n = static_cast<std::size_t>(std::min(size - at, static_cast<long long>(4096)));
        if (!read_bytes(split, bytes, at, n))
            return -1;
        const char* c = std::find_if_not(bytes, bytes + n, is_space);
        if (c != bytes + n) {
            if (*c == '#' || *c == '@')
                return -1;
            break;
        }
        at += static_cast<long long>(n);
    }
    on_every_part(split, [&](text_part& part, char* buffer) { read_range(split, part, buffer); });
    if (!ends_at_size(split))
        return -1;
    long long values = 0;
    for (int k = 0; k < count; ++k) {
        if (!parts[k].good)
            return -1;
        parts[k].first = first + static_cast<int>(std::min<long long>(values, max_frames));
        values += parts[k].starts;
    }
    if (values == 0 || values > std::min(max_series_values, max_frames - first))
        return -1;

    if (!sink.reserve(first + static_cast<int>(values)))
        return -1;
    sink.prepare(first, first + static_cast<int>(values), count);
    on_every_part(split, [&](text_part& part, char* buffer) { parse_range(split, part, buffer, sink); });
    for (int k = 0; k < count; ++k)
        if (!parts[k].good)
            return -1;
    return static_cast<int>(values);
}

