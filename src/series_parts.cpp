// A large file is read and parsed in ranges on threads: first each range's bytes are read and
// the values that start in it counted, which gives every range the frame of its first value;
// then each range is parsed into its own frames. Only a file the threads read without a fault
// is taken; anything else is left to the reader of chunks, which reads it as if no thread had.
#include "series_parts.h"

#include <errno.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>

#include "thread_count.h"
#include "frame_table.h"
#include "out_of_memory.h"
#include "run_state.h"
#include "series_reader.h"
#include "worker_threads.h"

namespace {

// Below this a file is read in less time than threads take to start.
constexpr long long threaded_size = 1LL << 20;
// Above this a file is read in chunks, whatever it holds: 64 bytes for each of the most values
// a file may hold.
constexpr long long most_threaded_size = 64LL * max_series_values;
// Ranges are handed out to the threads one at a time, several to a thread: a thread that runs
// slower, or starts later, takes fewer of them, and a file of a few MiB still has a range for
// every thread.
constexpr long long least_range = 64LL << 10;
constexpr int ranges_per_thread = 4;
constexpr int most_ranges = most_parts;
// Ranges are whole blocks. A token of 2 * block - 1 bytes or more covers a whole block, so a
// file whose every whole block holds white space has no token near the reader of chunks'
// limit of 65536 characters, which this reader leaves to it.
constexpr long long block = 32LL << 10;
static_assert(piece_size % block == 0, "a piece is whole blocks");

bool is_space(char c)
{
    return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t';
}

text_part parts[most_ranges];
int part_count;
int thread_count;  // the threads that take the parts, each with a buffer of its own
std::atomic<int> next_part;
// The buffer of the thread that runs this: the calling thread's is the first.
thread_local int buffer_slot;
int file;
long long file_size;
int file_column;
// A buffer for each thread: room for what one piece leaves over, the piece, and the byte after it.
// What is left over is moved to just before the piece, so that a short token costs one page.
constexpr std::size_t buffer_size = most_carried + piece_size + 4096;
// Each buffer in 2 MiB of address space of its own, which one page of page table maps: threads
// that fault in their buffers at once would otherwise wait on each other for that page's lock.
// None is ever in a huge page. Under a limit on address space that refuses them so, they are
// packed one after another, and where that too is refused, fewer.
constexpr std::size_t buffer_stride = std::size_t{2} << 20;
static_assert(buffer_size <= buffer_stride, "a buffer fits in its stride");
std::size_t stride = buffer_stride;  // of the buffers as mapped
char* buffers;           // the first buffer, on a stride's boundary
void* buffers_mapping;   // the mapping they are in, a stride longer
std::size_t buffers_bytes;
void (*part_work)(text_part&);

// Counts the tokens that start in the range, reading it a piece at a time.
void read_range(text_part& r)
{
    r.good = false;
    char* piece = part_buffer() + most_carried;
    char before = ' ';
    if (r.begin > 0 && !read_bytes(&before, r.begin - 1, 1))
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
        if (!read_bytes(piece, at, length))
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
long long next_space(char* into, long long at, long long limit)
{
    long long most = std::min(limit, at + static_cast<long long>(most_carried));
    while (at < most) {
        auto n = static_cast<std::size_t>(std::min(most - at, static_cast<long long>(4096)));
        if (!read_bytes(into, at, n))
            return -1;
        for (std::size_t i = 0; i < n; ++i)
            if (is_space(into[i]))
                return at + static_cast<long long>(i);
        at += static_cast<long long>(n);
    }
    return at == limit ? limit : -1;
}

// Parses the tokens that start in the range, the last one read to its end in the next range.
void parse_range(text_part& r)
{
    r.good = false;
    char* buffer = part_buffer();
    long long begin = r.begin;
    long long end = r.end;
    char edge = ' ';
    if (begin > 0 && !read_bytes(&edge, begin - 1, 1))
        return;
    if (!is_space(edge) && (begin = next_space(buffer, begin, end)) < 0)
        return;
    if (end < file_size && !read_bytes(&edge, end - 1, 1))
        return;
    if (end < file_size && !is_space(edge) && (end = next_space(buffer, end, file_size)) < 0)
        return;
    series_parse parse;
    parse.column = file_column;
    parse.first = r.first;
    bool read = parse_in_pieces(begin, end, [&](const char* data, std::size_t len, bool at_end) {
        return parse_series(parse, data, len, at_end);
    });
    r.good = read && parse.bad_line == 0 && !parse.too_many && !parse.table_full && parse.count == r.starts;
    return;
}

void take_parts(int thread)
{
    buffer_slot = thread;
    for (int k; (k = next_part.fetch_add(1, std::memory_order_relaxed)) < part_count;)
        part_work(parts[k]);
    buffer_slot = 0;
}

// Maps a buffer for each of `takers` threads, or for fewer where the address space for them
// can't be had: false where not even two fit.
bool map_buffers(int& takers)
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t packed = (buffer_size + page - 1) / page * page;
    for (; takers >= 2; takers /= 2) {
        for (std::size_t each : {buffer_stride, packed}) {
            // A stride longer, to start on a stride's boundary.
            std::size_t bytes = each * static_cast<std::size_t>(takers + (each == buffer_stride ? 1 : 0));
            void* made;
            do
                made = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            while (made == MAP_FAILED && give_back_memory());
            if (made == MAP_FAILED)
                continue;
#ifdef MADV_NOHUGEPAGE
            madvise(made, bytes, MADV_NOHUGEPAGE);
#endif
            auto start = reinterpret_cast<std::uintptr_t>(made);
            if (each == buffer_stride)
                start = (start + buffer_stride - 1) & ~(buffer_stride - 1);
            buffers = reinterpret_cast<char*>(start);
            buffers_mapping = made;
            buffers_bytes = bytes;
            stride = each;
            return true;
        }
    }
    return false;
}

// Cuts the file into its parts on threads and makes a buffer for each; returns their count, or
// 0 where the file isn't read so.
int split(int fd, long long size, int threads)
{
    if (size < threaded_size || size > most_threaded_size)
        return 0;
    if (threads == 0)
        threads = usable_threads();
    long long ranges = static_cast<long long>(threads) * ranges_per_thread;
    int count = static_cast<int>(std::min<long long>({ranges, most_ranges, size / least_range}));
    int takers = std::min({threads, count, most_workers});
    if (takers < 2)
        return 0;
    release_buffers();
    if (!map_buffers(takers))
        return 0;
    file = fd;
    file_size = size;
    part_count = count;
    thread_count = takers;
    for (int k = 0; k < count; ++k) {
        parts[k] = text_part{};
        parts[k].begin = k == 0 ? 0 : size * k / count / block * block;
        parts[k].end = k + 1 == count ? size : size * (k + 1) / count / block * block;
    }
    return count;
}

}  // namespace

int read_in_parts(int fd, long long size, int column, int first, int threads)
{
    // The frame table first, as the reader of chunks makes it, for the most values the file can
    // hold: the threads' buffers and stacks then take what address space is left, not it.
    long long most = std::min<long long>(max_series_values, size / 2 + 1);
    if (!try_reserve_frames(static_cast<int>(std::min<long long>(first + most, max_frames))))
        return -1;
    int count = split(fd, size, threads);
    if (count == 0)
        return -1;
    file_column = column;
    // A table of columns, its first line a comment or a directive, is no plain series.
    char* bytes = part_buffer();
    for (long long at = 0; at < size;) {
        auto n = static_cast<std::size_t>(std::min(size - at, static_cast<long long>(4096)));
        if (!read_bytes(bytes, at, n))
            return -1;
        const char* c = std::find_if_not(bytes, bytes + n, is_space);
        if (c != bytes + n) {
            if (*c == '#' || *c == '@')
                return -1;
            break;
        }
        at += static_cast<long long>(n);
    }
    on_every_part(read_range);
    if (!ends_at_size())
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

    reserve_frames(first + static_cast<int>(values));
    prefault_frames_on_threads(first, first + static_cast<int>(values), count);
    on_every_part(parse_range);
    for (int k = 0; k < count; ++k)
        if (!parts[k].good)
            return -1;
    return static_cast<int>(values);
}

int split_in_parts(int fd, long long size, int threads, text_part*& split_parts)
{
    int count = split(fd, size, threads);
    split_parts = parts;
    return count;
}

char* part_buffer()
{
    return buffers + stride * static_cast<std::size_t>(buffer_slot);
}

bool read_bytes(char* into, long long at, std::size_t count)
{
    while (count != 0) {
        ssize_t n = pread(file, into, count, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        into += n;
        at += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

bool parse_in_pieces(long long begin, long long end,
                     const std::function<std::size_t(const char*, std::size_t, bool)>& parse)
{
    char* piece = part_buffer() + most_carried;
    std::size_t kept = 0;
    for (long long at = begin;;) {
        auto n = static_cast<std::size_t>(std::min(end - at, static_cast<long long>(piece_size)));
        if (!read_bytes(piece, at, n))
            return false;
        at += static_cast<long long>(n);
        char* data = piece - kept;
        std::size_t len = kept + n;
        data[len] = '\0';
        bool at_end = at == end;
        std::size_t used = parse(data, len, at_end);
        if (at_end)
            return true;
        kept = len - used;
        if (kept > most_carried)
            return false;
        std::memmove(piece - kept, data + used, kept);
    }
}

bool ends_at_size()
{
    char more;
    return pread(file, &more, 1, file_size) == 0;
}

void release_buffers()
{
    if (buffers_mapping != nullptr)
        munmap(buffers_mapping, buffers_bytes);
    buffers = nullptr;
    buffers_mapping = nullptr;
    buffers_bytes = 0;
}

void on_every_part(void (*work)(text_part&))
{
    part_work = work;
    next_part.store(0, std::memory_order_relaxed);
    on_workers(thread_count, take_parts);
}
