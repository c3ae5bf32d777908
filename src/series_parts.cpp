// A large file is read and parsed in ranges on threads: first each range's bytes are read and
// the values that start in it counted, which gives every range the frame of its first value;
// then each range is parsed into its own frames. Only a file the threads read without a fault
// is taken; anything else is left to the reader of chunks, which reads it as if no thread had.
#include "series_parts.h"

#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "thread_count.h"
#include "frame_table.h"
#include "run_state.h"
#include "series_reader.h"

namespace {

// Below this a file is read in less time than threads take to start.
constexpr long long threaded_size = 1LL << 20;
// Above this a file is read in chunks, whatever it holds, rather than held whole: 64 bytes for
// each of the most values a file may hold.
constexpr long long most_threaded_size = 64LL * max_series_values;
constexpr long long least_range = 256LL << 10;
constexpr int most_ranges = 64;
// Ranges are whole blocks. A token of 2 * block - 1 bytes or more covers a whole block, so a
// file whose every whole block holds white space has no token near the reader of chunks'
// limit of 65536 characters, which this reader leaves to it.
constexpr long long block = 32LL << 10;
// A thread's stack holds a parse and strtod's work, nothing more.
constexpr std::size_t thread_stack = std::size_t{256} * 1024;

bool is_space(char c)
{
    return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t';
}

text_part parts[most_ranges];
pthread_t part_threads[most_ranges];
bool part_started[most_ranges];
int part_count;
int file;
long long file_size;
int file_column;
bool counting;  // whether the reading of a part counts the tokens that start in it
char* text;  // the whole file and a '\0', until release_text()
std::size_t text_capacity;
void (*part_work)(text_part&);

// Reads the part's bytes into the text and, for a plain series, counts the tokens that start in it.
void* read_range(void* arg)
{
    text_part& r = *static_cast<text_part*>(arg);
    r.good = false;
    for (long long at = r.begin; at < r.end;) {
        ssize_t n = pread(file, text + at, static_cast<std::size_t>(r.end - at), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return nullptr;
        at += n;
    }
    if (!counting) {
        r.good = true;
        return nullptr;
    }
    char before = ' ';
    if (r.begin > 0 && pread(file, &before, 1, r.begin - 1) != 1)
        return nullptr;
    // Eight bytes at a time, every byte up to ' ' taken for white space: a control byte is in
    // no number, so a file that holds one fails its parse below and goes to the reader of chunks.
    auto white_of = [](std::uint64_t word) {
        return ~(((word & 0x7f7f7f7f7f7f7f7f) + 0x5f5f5f5f5f5f5f5f) | word) & 0x8080808080808080;
    };
    std::uint64_t white_before = static_cast<unsigned char>(before) <= ' ';
    long long starts = 0;
    for (long long b = r.begin; b < r.end; b += block) {
        long long block_end = std::min(b + block, r.end);
        std::uint64_t white_seen = 0;
        long long i = b;
        for (; i + 8 <= block_end; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, text + i, sizeof word);
            std::uint64_t white = white_of(word);
            // A start is a byte that isn't white after one that is; at most one a byte, summed
            // by one multiplication.
            std::uint64_t begun = ~white & ((white << 8) | (white_before << 7)) & 0x8080808080808080;
            starts += static_cast<long long>(((begun >> 7) * 0x0101010101010101) >> 56);
            white_seen |= white;
            white_before = white >> 63;
        }
        for (; i < block_end; ++i) {
            std::uint64_t white = static_cast<unsigned char>(text[i]) <= ' ';
            starts += static_cast<long long>(white_before & (white ^ 1));
            white_seen |= white;
            white_before = white;
        }
        if (white_seen == 0 && block_end - b == block)
            return nullptr;
    }
    r.starts = starts;
    r.good = true;
    return nullptr;
}

// Parses the tokens that start in the range, the last one read to its end in the next range.
void* parse_range(void* arg)
{
    text_part& r = *static_cast<text_part*>(arg);
    long long begin = r.begin;
    long long end = r.end;
    if (begin > 0 && !is_space(text[begin - 1]))
        while (begin < end && !is_space(text[begin]))
            ++begin;
    while (end < file_size && !is_space(text[end - 1]) && !is_space(text[end]))
        ++end;
    prefault_frames(r.first, r.first + static_cast<int>(r.starts));
    series_parse parse;
    parse.column = file_column;
    parse.first = r.first;
    // Bytes after the range end in white space or the text's '\0'.
    parse_series(parse, text + begin, static_cast<std::size_t>(end - begin), true);
    r.good = parse.bad_line == 0 && !parse.too_many && !parse.table_full && parse.count == r.starts;
    return nullptr;
}

// Runs the work on every range, the first in the calling thread; a range whose thread can't
// start is done in the calling thread too.
void on_every_range(void* (*work)(void*))
{
    pthread_attr_t attributes;
    bool sized = pthread_attr_init(&attributes) == 0;
    if (sized)
        pthread_attr_setstacksize(&attributes, thread_stack);
    for (int k = 1; k < part_count; ++k)
        part_started[k] = pthread_create(&part_threads[k], sized ? &attributes : nullptr, work, &parts[k]) == 0;
    if (sized)
        pthread_attr_destroy(&attributes);
    work(&parts[0]);
    for (int k = 1; k < part_count; ++k) {
        if (part_started[k])
            pthread_join(part_threads[k], nullptr);
        else
            work(&parts[k]);
    }
}

void* run_part(void* arg)
{
    part_work(*static_cast<text_part*>(arg));
    return nullptr;
}


// Maps the text anew for `bytes`, in huge pages where the system offers them: faulted in by
// many threads at once, 4 KiB pages would keep them waiting on each other.
bool map_text(std::size_t bytes)
{
    constexpr std::size_t huge_page = std::size_t{2} << 20;
    if (text != nullptr)
        munmap(text, text_capacity);
    std::size_t mapped = (bytes + huge_page - 1) / huge_page * huge_page;
    void* wide = mmap(nullptr, mapped + huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (wide == MAP_FAILED) {
        text = nullptr;
        text_capacity = 0;
        return false;
    }
    auto start = reinterpret_cast<std::uintptr_t>(wide);
    std::uintptr_t aligned = (start + huge_page - 1) & ~(huge_page - 1);
    if (aligned != start)
        munmap(wide, aligned - start);
    if (aligned + mapped != start + mapped + huge_page)
        munmap(reinterpret_cast<void*>(aligned + mapped), start + huge_page - aligned);
#ifdef MADV_HUGEPAGE
    if (bytes > huge_page)
        madvise(reinterpret_cast<void*>(aligned), mapped, MADV_HUGEPAGE);
#endif
    text = reinterpret_cast<char*>(aligned);
    text_capacity = mapped;
    return true;
}

// Reads the file whole into the text, on threads; returns its parts, or 0 where it isn't read
// so.
int read_whole(int fd, long long size, int threads, bool count_values)
{
    if (size < threaded_size || size > most_threaded_size)
        return 0;
    if (threads == 0)
        threads = usable_threads();
    int count = static_cast<int>(std::min<long long>({threads, most_ranges, size / least_range}));
    if (count < 2)
        return 0;
    auto wanted = static_cast<std::size_t>(size) + 1;
    if (wanted > text_capacity && !map_text(wanted))
        return 0;
    text[size] = '\0';
    file = fd;
    file_size = size;
    counting = count_values;
    part_count = count;
    for (int k = 0; k < count; ++k) {
        parts[k] = text_part{};
        parts[k].begin = k == 0 ? 0 : size * k / count / block * block;
        parts[k].end = k + 1 == count ? size : size * (k + 1) / count / block * block;
    }
    on_every_range(read_range);
    char more;
    if (pread(fd, &more, 1, size) != 0)
        return 0;
    for (int k = 0; k < count; ++k)
        if (!parts[k].good)
            return 0;
    return count;
}

}  // namespace

int read_in_parts(int fd, long long size, int column, int first, int threads)
{
    int count = read_whole(fd, size, threads, true);
    if (count == 0)
        return -1;
    file_column = column;
    // A table of columns, its first line a comment or a directive, is no plain series.
    long long lead = 0;
    while (lead < size && is_space(text[lead]))
        ++lead;
    if (lead < size && (text[lead] == '#' || text[lead] == '@'))
        return -1;
    long long values = 0;
    for (int k = 0; k < count; ++k) {
        parts[k].first = first + static_cast<int>(std::min<long long>(values, max_frames));
        values += parts[k].starts;
    }
    if (values == 0 || values > std::min(max_series_values, max_frames - first))
        return -1;

    reserve_frames(first + static_cast<int>(values));
    // Asked here, once, so that the threads faulting their frames in only read whether it was.
    expect_frames(first + static_cast<int>(values));
    on_every_range(parse_range);
    for (int k = 0; k < count; ++k)
        if (!parts[k].good)
            return -1;
    return static_cast<int>(values);
}

int read_text_in_parts(int fd, long long size, int threads, const char*& whole, text_part*& split)
{
    int count = read_whole(fd, size, threads, false);
    whole = text;
    split = parts;
    return count;
}

void release_text()
{
    if (text != nullptr)
        munmap(text, text_capacity);
    text = nullptr;
    text_capacity = 0;
}

void on_every_part(void (*work)(text_part&))
{
    part_work = work;
    on_every_range(run_part);
}
