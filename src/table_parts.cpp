// A large table is read as a large plain file is, in parts on threads: its header and first two
// frames are parsed first, as the reader of chunks parses them; the parts, cut at line ends,
// count their data lines, which gives each the frame of its first; then each part is parsed by
// parse_table from that start on, into its own frames. The times across the cuts are joined
// last. A table with anything to report is left to the reader of chunks; one whose times leave
// their line is parsed again, each part keeping every time, since which times the list holds
// depends on where the first time off the line is.
#include <algorithm>
#include <cstring>
#include <vector>

#include "frame_table.h"
#include "run_state.h"
#include "series_parts.h"
#include "series_table.h"

namespace {

// The first chunk of the reader of chunks: the header and the first two frames are parsed as it
// parses them only when they end within it.
constexpr long long first_chunk = 64LL << 10;
// A line this long may hold a token longer than that reader takes, or a header line it skips.
constexpr long long longest_line = 32LL << 10;
constexpr int most_parts = 64;

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

const char* text;
text_part* parts;
table_parse start;  // the header and the first two frames
table_parse parsed[most_parts];
bool keep_times;  // the times are off their line: each part keeps every one

// Counts the data lines of the part: those that begin with something other than a # or an @
// line. An & line, which ends a data set, and a line too long fail it.
void count_lines(text_part& part)
{
    part.good = false;
    const char* p = text + part.begin;
    const char* end = text + part.end;
    long long lines = 0;
    while (p != end) {
        const char* q = p;
        while (q != end && is_blank(*q))
            ++q;
        const auto* newline = static_cast<const char*>(std::memchr(q, '\n', static_cast<std::size_t>(end - q)));
        const char* next = newline != nullptr ? newline + 1 : end;
        if (next - p > longest_line)
            return;
        if (q != end && *q != '\n') {
            if (*q == '&')
                return;
            lines += *q != '#' && *q != '@';
        }
        p = next;
    }
    part.starts = lines;
    part.good = true;
}

void parse_part(text_part& part)
{
    auto k = static_cast<std::size_t>(&part - parts);
    table_parse& parse = parsed[k];
    parse = start;
    parse.part_first = k == 0 ? 0 : part.first;
    parse.count = part.first;
    parse.regular = !keep_times;
    prefault_frames(start.first + part.first, start.first + part.first + static_cast<int>(part.starts));
    // Every part but the last ends in a newline, which no number reads past.
    parse_table(parse, text + part.begin, static_cast<std::size_t>(part.end - part.begin), true);
    part.good = !parse.refused() && parse.count == part.first + part.starts;
}

// Whether a part stopped at nothing but a time off the line.
bool only_irregular(const table_parse& parse)
{
    return !parse.refused() && parse.irregular_frame != 0;
}

}  // namespace

int read_table_in_parts(int fd, long long size, int column, int first, series_facts& facts, int threads)
{
    int count = read_text_in_parts(fd, size, std::min(threads, most_parts), text, parts);
    if (count == 0)
        return -1;

    // The end of the second data line.
    long long lead = 0;
    for (int lines = 0; lines < 2;) {
        if (lead >= std::min(size, first_chunk))
            return -1;
        const char* p = text + lead;
        while (is_blank(*p))
            ++p;
        if (*p == '&')
            return -1;
        lines += *p != '\n' && *p != '#' && *p != '@';
        const auto* newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(text + size - p)));
        if (newline == nullptr)
            return -1;
        lead = newline + 1 - text;
    }
    if (lead > first_chunk)
        return -1;
    start = table_parse{};
    start.column = column;
    start.first = first;
    parse_table(start, text, static_cast<std::size_t>(lead), false);
    if (start.refused() || start.count != 2)
        return -1;

    // The parts begin at the line that begins in them.
    parts[0].begin = lead;
    for (int k = 1; k < count; ++k) {
        long long at = parts[k].begin - 1;
        const auto* newline = static_cast<const char*>(std::memchr(text + at, '\n', static_cast<std::size_t>(size - at)));
        parts[k].begin = newline != nullptr ? newline + 1 - text : size;
        parts[k - 1].end = parts[k].begin;
    }
    if (parts[0].end < lead)
        return -1;
    on_every_part(count_lines);
    long long frames = start.count;
    for (int k = 0; k < count; ++k) {
        if (!parts[k].good)
            return -1;
        parts[k].first = static_cast<int>(std::min<long long>(frames, max_frames));
        frames += parts[k].starts;
    }
    if (frames > std::min(max_series_values, max_frames - first))
        return -1;

    reserve_frames(first + static_cast<int>(frames));
    expect_frames(first + static_cast<int>(frames));
    keep_times = false;
    on_every_part(parse_part);
    int irregular = 0;
    for (int k = 0; k < count; ++k) {
        if (parts[k].good)
            continue;
        if (!only_irregular(parsed[k]))
            return -1;
        if (irregular == 0)
            irregular = parsed[k].irregular_frame;
    }
    if (irregular != 0) {
        keep_times = true;
        on_every_part(parse_part);
        for (int k = 0; k < count; ++k)
            if (!parts[k].good)
                return -1;
    }

    // The joins, each part's first time against the last before it.
    table_parse& whole = parsed[0];
    if (whole.per_line >= 2) {
        for (int k = 1; k < count; ++k) {
            const table_parse& part = parsed[k];
            if (parts[k].starts == 0)
                continue;
            if (!(part.part_time > whole.facts.time_last))
                return -1;
            double step = part.part_time - whole.facts.time_last;
            whole.least_step = std::min({whole.least_step, step, part.least_step});
            whole.most_step = std::max({whole.most_step, step, part.most_step});
            whole.facts.time_last = part.facts.time_last;
        }
    }
    if (irregular != 0) {
        // As the reader of chunks keeps them: on the line up to the frame before the first off
        // it, then every time as read.
        const series_facts& head = start.facts;
        std::vector<double> times;
        times.reserve(static_cast<std::size_t>(frames));
        for (int i = 0; i < irregular - 1; ++i)
            times.push_back(head.time_first + i * whole.step);
        if (irregular - 1 == 1)
            times.push_back(head.time_last);
        for (int k = 0; k < count; ++k) {
            const std::vector<double>& own = parsed[k].facts.times;
            auto skip = static_cast<std::size_t>(std::max(0, irregular - 1 - parts[k].first));
            if (skip < own.size())
                times.insert(times.end(), own.begin() + static_cast<std::ptrdiff_t>(skip), own.end());
        }
        whole.facts.times = std::move(times);
        whole.regular = false;
    }
    whole.count = static_cast<int>(frames);
    finish_table(whole);
    facts = std::move(whole.facts);
    for (int k = 1; k < count; ++k)
        parsed[k].facts.times = {};
    return whole.count;
}
