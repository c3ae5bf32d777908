// The distance series reader: one number per frame, separated by white space.
#include "series_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

#include "decimal_fast_path.h"
#include "decimal_runs.h"
#include "frame_table.h"
#include "lock_flags.h"
#include "run_state.h"
#include "series_parts.h"
#include "series_table.h"

namespace {

// Where the frames are kept as lock flags, a thread's values wait in a batch of this many, as
// the frame table would hold them, until they are compared with their reference.
constexpr int flag_batch = 256;
thread_local double batch[2 * flag_batch];

// The longest value the reader takes, in characters. A chunk holds one character more, so that
// a token that fills a whole chunk is known to be longer and is refused.
constexpr std::size_t max_value_length = std::size_t{64} * 1024;
constexpr std::size_t chunk_size = max_value_length + 1;
// What a regular file's first read takes: some hundreds of values, a few pages of frames.
constexpr std::size_t first_piece = 4096;

// isspace in the C locale, which the program never leaves: space and \t \n \v \f \r.
bool is_space(char c)
{
    return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t';
}

// The token must be a number read whole, as "%lf" and strtod read one: "1.5abc" is not.
bool parse_value(const char* begin, const char* end, double& value)
{
    char* stop = nullptr;
    value = std::strtod(begin, &stop);
    return stop == end && stop != begin;
}

// from_chars gives what strtod gives for a plain decimal number of normal magnitude, and does
// it several times faster. It refuses a leading '+' and hexadecimal floats, and reports an error
// where strtod gives inf or 0; its zeros, subnormals, infinities and NaNs are left to strtod too,
// so that only a normal value read to a white space or the end of the data is taken from it.
// Returns the end of the number, or nullptr when strtod has to judge the token.
const char* parse_plain(const char* begin, const char* end, double& value)
{
    auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc{} || !std::isnormal(value) || (stop != end && !is_space(*stop)))
        return nullptr;
    return stop;
}

// The readings of the values the word-at-a-time path declines or can't reach, from the fastest
// to strtod, each taking what the one before declined. Kept out of the parse loop, where the
// word-at-a-time path is inlined alone.
[[gnu::noinline]] const char* read_other_number(const char* begin, const char* end, double& value)
{
    const char* stop = read_short_decimal(begin, end, value);
    if (stop == nullptr || (stop != end && !is_space(*stop)))
        stop = parse_plain(begin, end, value);
    if (stop != nullptr)
        return stop;
    stop = begin;
    while (stop != end && !is_space(*stop))
        ++stop;
    return parse_value(begin, stop, value) ? stop : nullptr;
}

// Whether the start of a token too long to hold whole could still begin a number that strtod
// reads whole: only then is the token refused for its length rather than as no number. Errs
// on the side of "could", where only the length is blamed.
bool could_begin_number(const char* p, const char* end)
{
    auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    auto is_hex_digit = [&](char c) { return is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); };
    auto is_n_char = [&](char c) { return is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '_'; };
    auto rest_all = [&](auto is_ok) {
        for (; p != end; ++p)
            if (!is_ok(*p))
                return false;
        return true;
    };
    if (p != end && (*p == '+' || *p == '-'))
        ++p;
    auto begins_word = [&](const char* word) {
        for (const char* q = p; q != end; ++q, ++word)
            if (*word == '\0' || (*q | 0x20) != *word)
                return false;
        return true;
    };
    if (begins_word("infinity") || begins_word("nan"))
        return true;
    // Of the named forms only nan( can go on for long.
    if (end - p >= 4 && (p[0] | 0x20) == 'n' && (p[1] | 0x20) == 'a' && (p[2] | 0x20) == 'n' && p[3] == '(') {
        for (p += 4; p != end && is_n_char(*p); ++p) {
        }
        return p == end || (*p == ')' && p + 1 == end);
    }
    bool hex = end - p >= 2 && p[0] == '0' && (p[1] | 0x20) == 'x';
    if (hex)
        p += 2;
    bool digit_seen = false;
    bool point_seen = false;
    for (; p != end; ++p) {
        if (hex ? is_hex_digit(*p) : is_digit(*p))
            digit_seen = true;
        else if (*p == '.' && !point_seen)
            point_seen = true;
        else
            break;
    }
    if (p == end)
        return true;
    if (!digit_seen || (*p | 0x20) != (hex ? 'p' : 'e'))
        return false;
    ++p;
    if (p != end && (*p == '+' || *p == '-'))
        ++p;
    return rest_all(is_digit);
}

}  // namespace

void exit_refused()
{
    std::printf("Exiting\n");
    std::exit(1);
}

bool report_read_fault(const char* file_name, const read_faults& faults)
{
    if (faults.read_failed)
        std::printf("File '%s' can't be read\n", file_name);
    else if (faults.too_many)
        std::printf("File '%s' has more than %i values\n", file_name, max_series_values);
    else if (faults.table_full)
        std::printf("File '%s' takes the replicas past %i frames\n", file_name, max_frames);
    else if (faults.too_long_line != 0)
        std::printf("File '%s' has a value longer than %zu characters on line %lli\n", file_name,
                    faults.longest_value, faults.too_long_line);
    else if (faults.bad_line != 0)
        std::printf("File '%s' has a value that isn't a number on line %lli\n", file_name, faults.bad_line);
    else
        return false;
    return true;
}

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

const char* read_value(const char* begin, const char* end, double& value)
{
    // The values MD tools write are short decimals; the word-at-a-time path reads nearly all of
    // them, and the byte-at-a-time one the few near the end of the data.
    const char* stop = end - begin >= word_decimal_reach ? read_word_decimal(begin, value) : nullptr;
    return stop != nullptr ? stop : read_other_number(begin, end, value);
}

std::size_t parse_series(series_parse& parse, const char* data, std::size_t len, bool at_end)
{
    // Counters in locals: the conversions are calls the compiler can't see through.
    long long line = parse.line;
    int count = parse.count;
    // The values this file may still hold, and the frames made for them so far.
    const int limit = std::min(max_series_values, max_frames - parse.first);
    auto room_made = [&] { return std::min(limit, reserved_frames() - parse.first); };
    // Value count - base goes to out[2 * (count - base)]: the file's column of the frame table
    // where it holds distances (a frame is two doubles), else a batch of this thread's whose
    // values become lock flags as it fills. Taken again whenever the table grows, since it may
    // move, and whenever the batch is handed on; the values up to `room` have a place.
    const bool as_flags = state.frames_as_flags;
    const auto column_flag = static_cast<std::uint8_t>(1u << parse.column);
    const std::int32_t* digit_bounds = as_flags ? flag_digit_bounds(parse.column) : nullptr;
    int base = count;
    double* out = nullptr;
    int room = 0;
    auto place = [&] {
        if (as_flags)
            flag_distances(parse.first + base, parse.column, batch, 2, count - base);
        base = count;
        room = room_made();
        if (as_flags) {
            out = batch;
            room = std::min(room, count + flag_batch);
        } else {
            out = &state.dist[parse.first + count][parse.column];
        }
    };
    reserve_frames(std::min(parse.first + count + 1, max_frames));
    place();
    const char* end = data + len;
    // Where the word-at-a-time path may no longer start: it loads up to word_decimal_reach bytes.
    const char* words_end = len >= word_decimal_reach ? end - word_decimal_reach + 1 : data;
    const bool runs = reads_decimal_runs();
    const char* pos = data;
    for (;;) {
        // Every white space byte is at most ' ', and nearly every byte there is a digit: one
        // comparison leaves it.
        while (pos != end && static_cast<unsigned char>(*pos) <= ' ' && is_space(*pos)) {
            line += *pos == '\n';
            ++pos;
        }
        if (pos == end)
            break;
        // Nearly every value: one of a run of short decimals, read many at a time while far from
        // the end of the data and with room for what a run reads at once.
        // Where the frames are flags, a run sets them itself, in the frame table, by comparing
        // each value's digits with the reference's bounds: the values before it are flagged
        // first, and it has the room of the table.
        if (runs && end - pos >= decimal_run_reach && (as_flags ? room_made() : room) - count >= decimal_run_room) {
            decimal_run run{};
            if (as_flags) {
                place();
                run_flags into{state.frame_flags + parse.first + count, column_flag, digit_bounds};
                run = read_decimal_run(pos, end, nullptr, room_made() - count, nullptr, &into);
            } else {
                run = read_decimal_run(pos, end, out + 2 * static_cast<std::ptrdiff_t>(count - base), room - count);
            }
            count += run.values;
            line += run.lines;
            pos = run.stop;
            // The run's values are flagged already: none waits in the batch.
            if (as_flags) {
                base = count;
                place();
            }
            if (!run.declined)
                continue;
        }
        double value = 0.0;
        // Nearly every other value: one the word-at-a-time path reads, far from the end of the
        // data, and its white space byte taken with it.
        if (pos < words_end && count != room) {
            const char* stop = read_word_decimal(pos, value);
            if (stop != nullptr) {
                out[2 * static_cast<std::ptrdiff_t>(count - base)] = value;
                ++count;
                line += *stop == '\n';
                pos = stop + 1;
                continue;
            }
        }
        // A variable of its own: the value above never has its address taken, and so stays in a
        // register.
        double other = 0.0;
        const char* stop = read_other_number(pos, end, other);
        value = other;
        bool number = stop != nullptr;
        if (!number) {
            stop = pos;
            while (stop != end && !is_space(*stop))
                ++stop;
        }
        // A token that touches the end may go on in the bytes that follow.
        if (stop == end && !at_end)
            break;
        if (!number) {
            parse.bad_line = line;
            break;
        }
        if (count == room) {
            if (count == limit) {
                (count == max_series_values ? parse.too_many : parse.table_full) = true;
                break;
            }
            // A full batch is handed on where the table has room; else the table grows.
            if (count == room_made())
                reserve_frames(parse.first + count + 1);
            place();
        }
        out[2 * static_cast<std::ptrdiff_t>(count - base)] = value;
        ++count;
        pos = stop;
    }
    if (as_flags)
        place();
    parse.line = line;
    parse.count = count;
    return static_cast<std::size_t>(pos - data);
}

int reading_at(const char* file_name, int column, int first, series_facts* facts)
{
    // read(2) straight into the chunk: stdio would split every other chunk into a large read
    // and one of 4 KiB through a buffer of its own.
    int fd = open(file_name, O_RDONLY);
    int why = errno;
    struct stat info {};
    bool known = fd >= 0 && fstat(fd, &info) == 0;
    // A directory opens for reading on Linux, but it is no series file.
    if (known && S_ISDIR(info.st_mode)) {
        close(fd);
        fd = -1;
        why = EISDIR;
    }
    if (fd < 0) {
        // The spelling of this message is what users' scripts match; keep it. Where the file is
        // there but can't be read, the reason goes beside it, after it where both share a file.
        std::printf("File '%s' doesn't exists\n", file_name);
        if (why != ENOENT) {
            std::fflush(stdout);
            std::fprintf(stderr, "ionlock: '%s': %s\n", file_name, std::strerror(why));
        }
        exit_refused();
    }

    // A large file is read on threads where it has nothing to report; the rest is read here.
    // A table's lines are longer than a plain file's values: its frames are foreseen as it is
    // read.
    bool regular = known && S_ISREG(info.st_mode);
    bool table = regular && begins_as_table(fd);
    if (table) {
        series_facts read;
        int frames = read_table_in_parts(fd, info.st_size, column, first, read);
        release_buffers();
        if (frames > 0) {
            close(fd);
            print_table_line(read);
            if (facts != nullptr)
                *facts = std::move(read);
            return frames;
        }
    }
    if (regular && !table) {
        int values = read_in_parts(fd, info.st_size, column, first);
        release_buffers();
        if (values > 0) {
            close(fd);
            if (facts != nullptr) {
                *facts = series_facts{};
                facts->frames = values;
            }
            return values;
        }
    }
    // A value takes two bytes at least, a digit and a separator: the frames a file of this size
    // can fill are made at once, as address space. Their pages are faulted in once the first
    // chunk has told how many bytes a value takes in this file.
    long long most = regular && !table ? std::min<long long>(max_series_values, info.st_size / 2 + 1) : 1;
    reserve_frames(static_cast<int>(std::min<long long>(first + most, max_frames)));

    static char buffer[chunk_size + 1];
    series_parse parse;
    parse.column = column;
    parse.first = first;
    std::size_t kept = 0;
    bool read_failed = false;
    long long too_long_line = 0;
    // A table's reader foresees its own frames, from a full first chunk.
    bool prefaulted = !regular || table;
    bool kind_known = false;  // whether a byte other than white space has been met
    for (;;) {
        // Until the frames are faulted in, a small piece: its values tell how many bytes a value
        // takes, and each frame they fill meanwhile costs a fault of its own page.
        std::size_t wanted = prefaulted ? chunk_size - kept : std::min(first_piece, chunk_size - kept);
        long got = read_chunk(fd, buffer + kept, wanted);
        if (got < 0) {
            read_failed = true;
            break;
        }
        std::size_t len = kept + static_cast<std::size_t>(got);
        bool at_end = static_cast<std::size_t>(got) < wanted;
        buffer[len] = '\0';
        // A file whose first non-blank line is a comment is an MD tool's table; a plain series
        // has no comment syntax.
        if (!kind_known) {
            const char* p = buffer;
            while (p != buffer + len && is_space(*p))
                ++p;
            kind_known = p != buffer + len;
            if (kind_known && (*p == '#' || *p == '@'))
                return reading_table(fd, file_name, column, first, parse.line, buffer, len, chunk_size,
                                     regular ? info.st_size : -1, facts);
        }
        std::size_t used = parse_series(parse, buffer, len, at_end);
        if (parse.bad_line != 0 || parse.too_many || at_end)
            break;
        if (!prefaulted && used != 0) {
            // The frames the rest of the file fills at the first chunk's bytes per value, and a
            // thirty-second more for values a little wider.
            long long expected = parse.count + (info.st_size - static_cast<long long>(used)) * parse.count /
                                                   static_cast<long long>(used);
            expected += expected / 32;
            // From the file's first frame, which the first chunk has faulted in already, so that
            // the frames count as faulted from there on.
            prefault_frames(first, static_cast<int>(std::min<long long>(first + std::min(expected, most), max_frames)));
            prefaulted = true;
        }
        kept = len - used;
        // A token fills the whole chunk, so it is longer than any value taken. No distance is
        // written that long, but such a token may still be a number; if it can't be one, it is
        // refused as any other.
        if (kept == chunk_size) {
            if (!could_begin_number(buffer + used, buffer + len))
                parse.bad_line = parse.line;
            else if (parse.count == max_series_values)
                parse.too_many = true;
            else if (first + parse.count == max_frames)
                parse.table_full = true;
            else
                too_long_line = parse.line;
            break;
        }
        std::memmove(buffer, buffer + used, kept);
    }
    close(fd);

    read_faults faults{read_failed, parse.too_many, parse.table_full, too_long_line, max_value_length, parse.bad_line};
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

void reading(const char* file_name, int column, series_facts* facts)
{
    state.total_points = reading_at(file_name, column, 0, facts);
}
