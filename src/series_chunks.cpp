// A file read a chunk at a time: the chunk refilled with what the grammar left of it.
#include "series_chunks.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "number_reader.h"
#include "out_of_memory.h"
#include "plain_series.h"
#include "run_state.h"
#include "series_report.h"
#include "series_table.h"

namespace {

// The longest value the reader takes, in characters. A chunk holds one character more, so that
// a token that fills a whole chunk is known to be longer and is refused.
constexpr std::size_t max_value_length = std::size_t{64} * 1024;
constexpr std::size_t chunk_size = max_value_length + 1;
// What a regular file's first read takes: some hundreds of values, a few pages of frames.
constexpr std::size_t first_piece = 4096;

// Reads until count bytes are in or the file ends, in as few calls as the file allows: one for
// a regular file, more for a pipe. Returns the bytes read, or -1 on a read error.
long read_chunk(int fd, char* data, std::size_t count)
{
    std::size_t got = 0;
    while (got < count) {
        ssize_t n = read(fd, data + got, count - got);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long>(got);
}

// A UTF-8 byte order mark, which some editors write at the start of a text file: no part of its
// first value or header line.
constexpr char byte_order_mark[] = "\xEF\xBB\xBF";
constexpr std::size_t mark_length = sizeof byte_order_mark - 1;

std::size_t mark_at_start(const char* data, std::size_t len)
{
    return len >= mark_length && std::memcmp(data, byte_order_mark, mark_length) == 0 ? mark_length : 0;
}

// The chunks of a file that is a table: buffer[0, len) holds its first bytes, up to `capacity`,
// read from fd (which it closes) and not yet parsed, from line `line` on. `file_size` is the size
// of a regular file, from which the frames it holds are foreseen, or -1. Prints the line that
// says what the table held; refuses as the plain reading does.
int read_table_chunks(int fd, const char* file_name, frame_sink& sink, int first, long long line, char* buffer,
                      std::size_t len, std::size_t capacity, long long file_size, series_facts* facts)
{
    table_parse parse;
    parse.sink = &sink;
    parse.first = first;
    parse.line = line;
    bool read_failed = false;
    long long too_long_line = 0;
    long long consumed = 0;  // bytes parsed, of the file
    bool foreseen = false;   // the frames of the file have been made
    for (;;) {
        bool at_end = len < capacity;
        buffer[len] = '\0';
        std::size_t used = parse_table(parse, buffer, len, at_end);
        if (parse.refused() || at_end)
            break;
        // The frames of the rest of the file, foreseen from the bytes a frame has taken so far,
        // are made at once; the sink grows on if they are more.
        consumed += static_cast<long long>(used);
        if (!foreseen && parse.count > 0 && file_size > 0) {
            foreseen = true;
            double frames = parse.count + 1.1 * parse.count * static_cast<double>(file_size - consumed)
                                          / static_cast<double>(consumed);
            double most = std::min(first + std::min<double>(frames, max_series_values), double{max_frames});
            if (!sink.reserve(static_cast<int>(most)))
                out_of_memory();
            // From the file's first frame, which those read so far have made ready already, so
            // that the frames count as ready from there on.
            sink.prepare(first, static_cast<int>(most), 1);
            parse.times.foreseen = std::min(static_cast<int>(most) - first, max_series_values);
        }
        std::size_t kept = len - used;
        if (kept == capacity) {
            // A header line that long is no label worth reading: the rest of it is skipped.
            if (!parse.header_cut) {
                too_long_line = parse.line;
                break;
            }
            parse.skipping = true;
            kept = 0;
        }
        std::memmove(buffer, buffer + used, kept);
        long got = read_chunk(fd, buffer + kept, capacity - kept);
        if (got < 0) {
            read_failed = true;
            break;
        }
        len = kept + static_cast<std::size_t>(got);
    }
    close(fd);

    read_faults faults{read_failed, parse.too_many, parse.table_full, too_long_line, capacity - 1, parse.bad_line};
    if (report_read_fault(file_name, faults) || report_table_refusal(file_name, parse))
        exit_refused();
    finish_table(parse);
    print_table_line(parse.facts);
    if (facts != nullptr)
        *facts = std::move(parse.facts);
    return parse.count;
}

// Why a token filled a whole chunk: what the plain reading reports for it.
void judge_long_token(const series_parse& parse, const char* begin, const char* end, read_faults& faults)
{
    if (!could_begin_number(begin, end))
        faults.bad_line = parse.line;
    else if (parse.count == max_series_values)
        faults.too_many = true;
    else if (parse.first + parse.count == max_frames)
        faults.table_full = true;
    else
        faults.too_long_line = parse.line;
}

// The end of a plain series read in chunks: its refusal, or its values' count.
int finish_plain(const char* file_name, const series_parse& parse, read_faults faults, series_facts* facts)
{
    faults.too_many = faults.too_many || parse.too_many;
    faults.table_full = faults.table_full || parse.table_full;
    faults.bad_line = faults.bad_line != 0 ? faults.bad_line : parse.bad_line;
    if (report_read_fault(file_name, faults))
        exit_refused();
    if (parse.count == 0) {
        // An empty series would leave later stages a frame count of 0 to divide by.
        std::printf("File '%s' has no values\n", file_name);
        exit_refused();
    }
    if (facts != nullptr) {
        *facts = series_facts{};
        facts->frames = parse.count;
    }
    return parse.count;
}

// The first chunk of a file: refused where it is a table without its header, and its byte order
// mark, where it has one, taken out. Returns the chunk's length without it.
std::size_t take_start(const char* file_name, char* buffer, std::size_t len, bool at_end)
{
    std::size_t looked = std::min(len, first_piece);
    refuse_headerless(file_name, look_at_start(buffer, looked, at_end && looked == len).headerless_numbers);
    std::size_t mark = mark_at_start(buffer, len);
    std::memmove(buffer, buffer + mark, len - mark);
    buffer[len - mark] = '\0';
    return len - mark;
}

}  // namespace

file_start look_at_start(const char* data, std::size_t len, bool at_end)
{
    std::size_t mark = mark_at_start(data, len);
    const char* p = std::find_if_not(data + mark, data + len, is_space);
    file_start start;
    start.table = p != data + len && (*p == '#' || *p == '@');
    if (!start.table)
        start.headerless_numbers = headerless_table_numbers(data + mark, len - mark, at_end);
    return start;
}

file_start look_at_start(int fd)
{
    char start[first_piece + 1];
    ssize_t got = pread(fd, start, first_piece, 0);
    auto len = static_cast<std::size_t>(got > 0 ? got : 0);
    start[len] = '\0';
    return look_at_start(start, len, len < first_piece);
}

int read_chunks(int fd, const char* file_name, frame_sink& sink, int first, long long size, series_facts* facts)
{
    bool regular = size >= 0;
    // A value takes two bytes at least, a digit and a separator: the frames a file of this size
    // can fill are made at once, as address space. Their memory is made ready once the first
    // chunk has told how many bytes a value takes in this file.
    long long most = regular ? std::min<long long>(max_series_values, size / 2 + 1) : 1;
    if (!sink.reserve(static_cast<int>(std::min<long long>(first + most, max_frames))))
        out_of_memory();

    static char buffer[chunk_size + 1];
    series_parse parse;
    parse.sink = &sink;
    parse.first = first;
    std::size_t kept = 0;
    read_faults faults;
    faults.longest_value = max_value_length;
    bool prepared = !regular;
    bool first_chunk = true;
    bool kind_known = false;  // whether a byte other than white space has been met
    for (;;) {
        // Until the frames are made ready, a small piece: its values tell how many bytes a value
        // takes, and each frame they fill meanwhile costs a fault of its own page.
        std::size_t wanted = prepared ? chunk_size - kept : std::min(first_piece, chunk_size - kept);
        long got = read_chunk(fd, buffer + kept, wanted);
        if (got < 0) {
            faults.read_failed = true;
            break;
        }
        std::size_t len = kept + static_cast<std::size_t>(got);
        bool at_end = static_cast<std::size_t>(got) < wanted;
        buffer[len] = '\0';
        // A file whose first non-blank line is a comment is an MD tool's table; a plain series
        // has no comment syntax.
        if (first_chunk) {
            first_chunk = false;
            len = take_start(file_name, buffer, len, at_end);
        }
        if (!kind_known) {
            const char* p = std::find_if_not(buffer, buffer + len, is_space);
            kind_known = p != buffer + len;
            if (kind_known && (*p == '#' || *p == '@')) {
                // A table's reader takes whole chunks from its first on.
                long more = at_end ? 0 : read_chunk(fd, buffer + len, chunk_size - len);
                if (more < 0) {
                    faults.read_failed = true;
                    break;
                }
                len += static_cast<std::size_t>(more);
                return read_table_chunks(fd, file_name, sink, first, parse.line, buffer, len, chunk_size, size, facts);
            }
        }
        std::size_t used = parse_series(parse, buffer, len, at_end);
        if (parse.bad_line != 0 || parse.too_many || at_end)
            break;
        if (!prepared && used != 0) {
            // The frames the rest of the file fills at the first chunk's bytes per value, and a
            // thirty-second more for values a little wider.
            long long expected = parse.count + (size - static_cast<long long>(used)) * parse.count /
                                                   static_cast<long long>(used);
            expected += expected / 32;
            // From the file's first frame, which the first chunk has made ready already, so that
            // the frames count as ready from there on.
            sink.prepare(first, static_cast<int>(std::min<long long>(first + std::min(expected, most), max_frames)), 1);
            prepared = true;
        }
        kept = len - used;
        // A token fills the whole chunk, so it is longer than any value taken. No distance is
        // written that long, but such a token may still be a number; if it can't be one, it is
        // refused as any other.
        if (kept == chunk_size) {
            judge_long_token(parse, buffer + used, buffer + len, faults);
            break;
        }
        std::memmove(buffer, buffer + used, kept);
    }
    close(fd);
    return finish_plain(file_name, parse, faults, facts);
}
