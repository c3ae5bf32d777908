// A large table is read as a large plain file is, in parts on threads: its header and first two
// frames are parsed first, as the reader of chunks parses them; the parts, cut at line ends,
// count their data lines, which gives each the frame of its first; then each part is parsed by
// parse_table from that start on, into its own frames. The times across the cuts are joined
// last. A table with anything to report is left to the reader of chunks; one whose times leave
// their line is parsed again, each part keeping every time, since which times the list holds
// depends on where the first time off the line is.
#include "table_parts.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "run_state.h"
#include "series_parts.h"
#include "series_table.h"
#include "table_header.h"
#include "table_lines.h"

namespace {

// The first chunk of the reader of chunks: the header and the first two frames are parsed as it
// parses them only when they end within it.
constexpr long long first_chunk = 64LL << 10;
// A line this long may hold a token longer than that reader takes, or a header line it skips.
constexpr long long longest_line = 32LL << 10;

// A table cut into parts, as its reading goes through the phases on threads.
struct table_split {
    file_split cut;                          // the file, its parts, and the threads' buffers
    long long block_begin[most_parts] = {};  // where each part's blocks begin, which its neighbour reads
    long long lead = 0;                      // the end of the second data line, where the parts begin
    table_parse start;                       // the header and the first two frames
    table_parse parsed[most_parts];
    bool keep_times = false;                 // the times are off their line: each part keeps every one
};

// Where the line that goes on at `at` ends: the byte after its newline, or the file's end; -1 on
// a read error, or where the line is longer than longest_line, which fails the part that holds
// it.
long long line_end_after(const file_split& cut, char* into, long long at)
{
    long long most = std::min(cut.size, at + longest_line + 1);
    while (at < most) {
        auto n = static_cast<std::size_t>(std::min(most - at, static_cast<long long>(4096)));
        if (!read_bytes(cut, into, at, n))
            return -1;
        if (const void* newline = std::memchr(into, '\n', n); newline != nullptr)
            return at + (static_cast<const char*>(newline) - into) + 1;
        at += static_cast<long long>(n);
    }
    return at == cut.size ? cut.size : -1;
}

// Counts the data lines of the part: those that begin with something other than a # or an @
// line. An & line, which ends a data set, and a line too long fail it. The part begins at the
// first line that begins in its blocks, and ends where the next part begins.
void count_lines(const table_split& split, text_part& part, char* buffer)
{
    part.good = false;
    const file_split& cut = split.cut;
    auto k = static_cast<int>(&part - cut.parts);
    char* piece = buffer + most_carried;
    long long begin = k == 0 ? split.lead : line_end_after(cut, piece, split.block_begin[k] - 1);
    long long end = k + 1 == cut.part_count ? cut.size : line_end_after(cut, piece, split.block_begin[k + 1] - 1);
    if (begin < 0 || end < begin)
        return;
    long long lines = 0;
    long long line_begin = begin;
    bool looked = false;  // whether the first byte of the line but blanks has been seen
    for (long long at = begin; at < end;) {
        auto n = static_cast<std::size_t>(std::min(end - at, static_cast<long long>(piece_size)));
        if (!read_bytes(cut, piece, at, n))
            return;
        const char* p = piece;
        const char* stop = piece + n;
        while (p != stop) {
            if (!looked) {
                while (p != stop && is_blank(*p))
                    ++p;
                if (p == stop)
                    break;
                if (*p == '&')
                    return;
                lines += *p != '\n' && *p != '#' && *p != '@';
                looked = true;
            }
            const auto* newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(stop - p)));
            if (newline == nullptr)
                break;
            long long next = at + (newline + 1 - piece);
            if (next - line_begin > longest_line)
                return;
            line_begin = next;
            looked = false;
            p = newline + 1;
        }
        at += static_cast<long long>(n);
    }
    if (end - line_begin > longest_line)
        return;
    part.begin = begin;
    part.end = end;
    part.starts = lines;
    part.good = true;
}

void parse_part(table_split& split, text_part& part, char* buffer)
{
    auto k = static_cast<std::size_t>(&part - split.cut.parts);
    table_parse& parse = split.parsed[k];
    parse = split.start;
    parse.times.part_first = k == 0 ? 0 : part.first;
    parse.count = part.first;
    parse.times.regular = !split.keep_times;
    bool read = parse_in_pieces(split.cut, buffer, part.begin, part.end, [&](const char* data, std::size_t len, bool at_end) {
        return parse_table(parse, data, len, at_end);
    });
    part.good = read && !parse.refused() && parse.count == part.first + part.starts;
}

// Whether a part stopped at nothing but a time off the line.
bool only_irregular(const table_parse& parse)
{
    return !parse.refused() && parse.times.irregular_frame != 0;
}

// Parses the header and the first two frames, up to the end of the second data line, where the
// parts begin, as the reader of chunks parses them: only where they end within its first chunk.
bool parse_lead(table_split& split, frame_sink& sink, int first)
{
    static_assert(first_chunk < most_carried + piece_size, "the first chunk fits a part's buffer");
    char* first_bytes = split.cut.buffer();
    auto first_bytes_size = static_cast<std::size_t>(std::min(split.cut.size, first_chunk));
    if (!read_bytes(split.cut, first_bytes, 0, first_bytes_size))
        return false;
    first_bytes[first_bytes_size] = '\0';
    split.lead = 0;
    for (int lines = 0; lines < 2;) {
        if (split.lead >= static_cast<long long>(first_bytes_size))
            return false;
        const char* p = first_bytes + split.lead;
        while (is_blank(*p))
            ++p;
        if (*p == '&')
            return false;
        lines += *p != '\n' && *p != '#' && *p != '@';
        const auto* newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(first_bytes + first_bytes_size - p)));
        if (newline == nullptr)
            return false;
        split.lead = newline + 1 - first_bytes;
    }
    split.start = table_parse{};
    split.start.sink = &sink;
    split.start.first = first;
    parse_table(split.start, first_bytes, static_cast<std::size_t>(split.lead), false);
    return !split.start.refused() && split.start.count == 2;
}

// Counts every part's data lines, which gives each the frame of its first; returns the frames of
// the file, or -1 where a part can't be counted.
long long count_parts(table_split& split)
{
    file_split& cut = split.cut;
    for (int k = 0; k < cut.part_count; ++k)
        split.block_begin[k] = cut.parts[k].begin;
    on_every_part(cut, [&](text_part& part, char* buffer) { count_lines(split, part, buffer); });
    if (!ends_at_size(cut))
        return -1;
    long long frames = split.start.count;
    for (int k = 0; k < cut.part_count; ++k) {
        if (!cut.parts[k].good)
            return -1;
        cut.parts[k].first = static_cast<int>(std::min<long long>(frames, max_frames));
        frames += cut.parts[k].starts;
    }
    return frames;
}

// Parses every part; returns the first frame off the line of times, 0 where all are on it, or
// -1 where a part stopped at anything else. Where one is off the line, the parts are parsed again,
// each keeping every time it reads.
int parse_parts(table_split& split)
{
    split.keep_times = false;
    on_every_part(split.cut, [&](text_part& part, char* buffer) { parse_part(split, part, buffer); });
    int irregular = 0;
    for (int k = 0; k < split.cut.part_count; ++k) {
        if (split.cut.parts[k].good)
            continue;
        if (!only_irregular(split.parsed[k]))
            return -1;
        if (irregular == 0)
            irregular = split.parsed[k].times.irregular_frame;
    }
    if (irregular != 0) {
        split.keep_times = true;
        on_every_part(split.cut, [&](text_part& part, char* buffer) { parse_part(split, part, buffer); });
        for (int k = 0; k < split.cut.part_count; ++k)
            if (!split.cut.parts[k].good)
                return -1;
    }
    return irregular;
}

// The joins, each part's first time against the last before it, into the first part's parse;
// false where a time at a join does not rise.
bool join_times(table_split& split)
{
    table_parse& whole = split.parsed[0];
    if (whole.per_line < 2)
        return true;
    for (int k = 1; k < split.cut.part_count; ++k) {
        const table_parse& part = split.parsed[k];
        if (split.cut.parts[k].starts == 0)
            continue;
        if (!(part.times.part_time > whole.facts.time_last))
            return false;
        double step = part.times.part_time - whole.facts.time_last;
        whole.times.least_step = std::min({whole.times.least_step, step, part.times.least_step});
        whole.times.most_step = std::max({whole.times.most_step, step, part.times.most_step});
        whole.facts.time_last = part.facts.time_last;
    }
    return true;
}

// Whether a distance of 1 or more was read in any part.
bool any_reached_one(const table_split& split)
{
    for (int k = 0; k < split.cut.part_count; ++k)
        if (split.parsed[k].reached_one)
            return true;
    return false;
}

// The list of times as the reader of chunks keeps them, where they leave their line at frame
// `irregular`: on the line up to the frame before it, then every time as read.
std::vector<double> gathered_times(const table_split& split, int irregular, long long frames)
{
    const series_facts& head = split.start.facts;
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(frames));
    for (int i = 0; i < irregular - 1; ++i)
        times.push_back(head.time_first + i * split.parsed[0].times.step);
    if (irregular - 1 == 1)
        times.push_back(head.time_last);
    for (int k = 0; k < split.cut.part_count; ++k) {
        const std::vector<double>& own = split.parsed[k].facts.times;
        auto skip = static_cast<std::size_t>(std::max(0, irregular - 1 - split.cut.parts[k].first));
        if (skip < own.size())
            times.insert(times.end(), own.begin() + static_cast<std::ptrdiff_t>(skip), own.end());
    }
    return times;
}

}  // namespace

int read_table_in_parts(int fd, long long size, frame_sink& sink, int first, series_facts& facts, int threads)
{
    // The frames first, as the reader of chunks makes them, for the most lines the file can hold:
    // the threads' buffers and stacks then take what address space is left, not they.
    long long most = std::min<long long>(max_series_values, size / 2 + 1);
    if (!sink.reserve(static_cast<int>(std::min<long long>(first + most, max_frames))))
        return -1;
    table_split split;
    int count = split_in_parts(split.cut, fd, size, std::min(threads, most_parts));
    if (count == 0)
        return -1;
    if (!parse_lead(split, sink, first))
        return -1;
    long long frames = count_parts(split);
    if (frames < 0 || frames > std::min(max_series_values, max_frames - first))
        return -1;

    // Where the frames can't be had beside the threads' buffers, the reader on one thread reads
    // the file without them.
    if (!sink.reserve(first + static_cast<int>(frames)))
        return -1;
    sink.prepare(first, first + static_cast<int>(frames), count);
    int irregular = parse_parts(split);
    // A table in nm without its label is refused by the reader of chunks.
    if (irregular < 0 || !join_times(split) || (!split.parsed[0].facts.unit_named && !any_reached_one(split)))
        return -1;
    table_parse& whole = split.parsed[0];
    if (irregular != 0) {
        whole.facts.times = gathered_times(split, irregular, frames);
        whole.times.regular = false;
    }
    whole.count = static_cast<int>(frames);
    finish_table(whole);
    facts = std::move(whole.facts);
    return whole.count;
}
