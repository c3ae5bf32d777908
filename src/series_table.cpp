// The tables that MD tools write, read as series: lines of numbers under header lines of # and @.
#include "series_table.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "decimal_fast_path.h"
#include "decimal_runs.h"
#include "frame_table.h"
#include "lock_flags.h"
#include "run_state.h"

namespace {

// White space within a line; a carriage return counts, so that Windows line ends read alike.
bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

bool is_space(char c)
{
    return is_blank(c) || c == '\n';
}

bool is_digit(char c)
{
    return static_cast<unsigned char>(c - '0') <= 9;
}

bool is_letter(char c)
{
    return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

// The decimals MD tools write, a point and at most fifteen digits, ten times over at once: the
// digits as an integer below 2^53, where every integer is a double, and one division by a power
// of ten, a single rounding as in the reader's fast path. Returns nullptr for any other number.
const char* read_short_tenfold(const char* pos, const char* end, double& value)
{
    static constexpr double powers_of_ten[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13};
    constexpr int most_digits = 15;
    const char* p = pos;
    bool negative = p != end && *p == '-';
    p += negative;
    std::uint64_t digits = 0;
    int whole = 0;
    for (; p != end && is_digit(*p) && whole < most_digits; ++p, ++whole)
        digits = digits * 10 + static_cast<unsigned>(*p - '0');
    if (whole == 0 || p == end || *p != '.')
        return nullptr;
    const char* fraction = ++p;
    for (; p != end && is_digit(*p) && p - fraction + whole < most_digits; ++p)
        digits = digits * 10 + static_cast<unsigned>(*p - '0');
    if (p == fraction || (p != end && !is_space(*p)))
        return nullptr;
    double magnitude = static_cast<double>(digits) / powers_of_ten[p - fraction - 1];
    value = negative ? -magnitude : magnitude;
    return p;
}

// Ten times the number at pos, read as the decimal it is with its point moved one place to the
// right: 0.330 nm is then the double nearest 3.30, as a file in Å holds it, where 0.33 × 10
// rounds twice and gives 3.3000000000000003, as it does for about a quarter of three-decimal
// values. Numbers of no decimal form (inf, nan, hexadecimal, very long) are multiplied. Returns
// what read_value returns.
const char* read_tenfold(const char* pos, const char* end, double& value)
{
    const char* stop = end - pos >= word_decimal_reach ? read_word_decimal<true>(pos, value) : nullptr;
    if (stop == nullptr)
        stop = read_short_tenfold(pos, end, value);
    if (stop != nullptr)
        return stop;
    char text[64];
    std::size_t n = 0;
    const char* p = pos;
    if (p != end && (*p == '+' || *p == '-'))
        text[n++] = *p++;
    bool digit_seen = false;
    for (; p != end && is_digit(*p) && n < 40; ++p, digit_seen = true)
        text[n++] = *p;
    if (p != end && *p == '.') {
        ++p;
        if (p != end && is_digit(*p)) {
            text[n++] = *p++;
            digit_seen = true;
        } else {
            text[n++] = '0';
        }
        text[n++] = '.';
        for (; p != end && is_digit(*p) && n < 50; ++p, digit_seen = true)
            text[n++] = *p;
    } else {
        text[n++] = '0';
    }
    if (p != end && (*p == 'e' || *p == 'E')) {
        text[n++] = *p++;
        if (p != end && (*p == '+' || *p == '-'))
            text[n++] = *p++;
        for (; p != end && is_digit(*p) && n < 60; ++p)
            text[n++] = *p;
    }
    if (digit_seen && (p == end || is_space(*p))) {
        text[n] = '\0';
        if (read_value(text, text + n, value) != nullptr)
            return p;
    }
    stop = read_value(pos, end, value);
    if (stop != nullptr)
        value *= 10.0;
    return stop;
}

// Whether `word` stands in the text with no letter either side of it.
bool names_word(std::string_view text, std::string_view word)
{
    for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        bool open_before = at == 0 || !is_letter(text[at - 1]);
        bool open_after = at + word.size() == text.size() || !is_letter(text[at + word.size()]);
        if (open_before && open_after)
            return true;
    }
    return false;
}

bool names_angstrom(std::string_view label)
{
    // Å as UTF-8 (the letter and the unit sign) and as Grace writes it; or in Latin letters.
    for (std::string_view mark : {"\xC3\x85", "\xE2\x84\xAB", "\\cE\\C"})
        if (label.find(mark) != std::string_view::npos)
            return true;
    for (std::string_view word : {"A", "Angstrom", "angstrom", "Ang"})
        if (names_word(label, word))
            return true;
    return false;
}

// The unit of an axis label: what its last parentheses hold, `Time (ps)` giving ps.
std::string unit_of(std::string_view label)
{
    std::size_t close = label.rfind(')');
    if (close == std::string_view::npos)
        return {};
    std::size_t open = label.rfind('(', close);
    if (open == std::string_view::npos)
        return {};
    std::string_view unit = label.substr(open + 1, close - open - 1);
    while (!unit.empty() && is_blank(unit.front()))
        unit.remove_prefix(1);
    while (!unit.empty() && is_blank(unit.back()))
        unit.remove_suffix(1);
    return std::string(unit);
}

// Seconds per unit of time, or 0 for a unit the program doesn't know.
double seconds_per(const std::string& unit)
{
    static const std::pair<const char*, double> units[] = {
        {"fs", 1e-15},  {"ps", 1e-12},        {"ns", 1e-9},         {"us", 1e-6}, {"\\mus", 1e-6},
        {"\xC2\xB5s", 1e-6}, {"\xCE\xBCs", 1e-6}, {"ms", 1e-3}, {"s", 1.0},
    };
    for (const auto& [name, seconds] : units)
        if (unit == name)
            return seconds;
    return 0.0;
}

// A header line, from its # or @ to its end: cpptraj's #Frame, and the axis labels of xvg, as
// `@    yaxis  label "Distance (nm)"`.
void read_header_line(series_facts& facts, const char* begin, const char* end)
{
    std::string_view line(begin + 1, static_cast<std::size_t>(end - begin - 1));
    if (*begin == '#') {
        if (line.starts_with("Frame"))
            facts.frame_numbers = true;
        return;
    }
    auto skip_blanks = [&] {
        while (!line.empty() && is_blank(line.front()))
            line.remove_prefix(1);
    };
    skip_blanks();
    bool x_axis = line.starts_with("xaxis");
    if (!x_axis && !line.starts_with("yaxis"))
        return;
    line.remove_prefix(5);
    skip_blanks();
    if (!line.starts_with("label"))
        return;
    line.remove_prefix(5);
    skip_blanks();
    std::size_t close = line.rfind('"');
    if (!line.starts_with('"') || close == 0)
        return;
    std::string_view label = line.substr(1, close - 1);
    if (x_axis) {
        facts.time_unit = unit_of(label);
    } else {
        facts.from_nm = names_word(label, "nm");
        facts.unit_named = facts.from_nm || names_angstrom(label);
    }
}

// The time of the data line just ended. Returns false when it goes back.
[[gnu::always_inline]] inline bool add_time(table_parse& parse)
{
    series_facts& facts = parse.facts;
    double time = parse.leading;
    if (parse.count == 0) {
        facts.time_first = time;
        facts.time_last = time;
        return true;
    }
    bool joined = parse.count == parse.part_first;
    if (joined) {
        parse.part_time = time;
    } else if (!(time > facts.time_last)) {
        parse.back_line = parse.line;
        return false;
    }
    double step = time - facts.time_last;
    if (parse.count == 1) {
        parse.step = parse.least_step = parse.most_step = step;
    } else {
        if (!joined) {
            parse.least_step = std::min(parse.least_step, step);
            parse.most_step = std::max(parse.most_step, step);
        }
        // Times written to a few decimals stay this close to the line of the first step; the
        // pair's check asks for 1e-6, so the line stands for them in it.
        if (parse.regular && std::fabs(time - (facts.time_first + parse.count * parse.step))
                                 > 1e-9 * std::max(std::fabs(time), parse.step)) {
            parse.regular = false;
            // A part can't tell which times before it the list should hold.
            if (parse.part_first >= 0) {
                parse.irregular_frame = parse.count;
                return false;
            }
            // As many as the frame table was made for, from the size of the file: pages that
            // no time reaches are never touched, where growing by doubling would touch one
            // and a half lists at once.
            int most = std::min(reserved_frames() - parse.first, max_series_values);
            facts.times.reserve(static_cast<std::size_t>(std::max(most, parse.count + 1)));
            facts.times.resize(static_cast<std::size_t>(parse.count));
            for (int i = 0; i < parse.count; ++i)
                facts.times[static_cast<std::size_t>(i)] = facts.time_first + i * parse.step;
            facts.times.back() = facts.time_last;
        }
    }
    if (!parse.regular)
        facts.times.push_back(time);
    facts.time_last = time;
    return true;
}

// The data line just ended makes a frame. Returns false when it is refused.
[[gnu::always_inline]] inline bool end_data_line(table_parse& parse)
{
    int numbers = parse.numbers;
    if (numbers == 0)
        return true;
    parse.numbers = 0;
    if (parse.per_line == 0) {
        parse.per_line = numbers;
        parse.first_data_line = parse.line;
        parse.facts.distances = numbers >= 3 ? numbers - 1 : 1;
        parse.facts.has_times = numbers >= 2;
    } else if (numbers != parse.per_line) {
        parse.ragged_line = parse.line;
        parse.ragged_numbers = numbers;
        return false;
    }
    if (parse.per_line >= 2 && !add_time(parse))
        return false;
    const int limit = std::min(max_series_values, max_frames - parse.first);
    if (parse.count == limit) {
        (parse.count == max_series_values ? parse.too_many : parse.table_full) = true;
        return false;
    }
    if (parse.first + parse.count >= parse.reserved) {
        if (parse.first + parse.count >= reserved_frames())
            reserve_frames(parse.first + parse.count + 1);
        parse.reserved = reserved_frames();
    }
    double distance = parse.per_line == 1 ? parse.alone : parse.least;
    if (state.frames_as_flags)
        flag_distance(parse.first + parse.count, parse.column, distance);
    else
        state.dist[parse.first + parse.count][parse.column] = distance;
    ++parse.count;
    return true;
}

}  // namespace

void print_table_line(const series_facts& facts)
{
    std::printf("  table: %i frame%s, ", facts.frames, facts.frames == 1 ? "" : "s");
    if (facts.distances == 1)
        std::printf("1 distance per frame");
    else
        std::printf("the smallest of %i distances per frame", facts.distances);
    if (facts.from_nm)
        std::printf(" in nm, converted to A; ");
    else if (facts.unit_named)
        std::printf(" in A; ");
    else
        std::printf(", unit not given, taken as A; ");
    if (!facts.has_times) {
        std::printf("no time column\n");
    } else if (facts.frame_numbers) {
        if (facts.frames == 1)
            std::printf("frame number %g\n", facts.time_first);
        else
            std::printf("frame numbers %g to %g\n", facts.time_first, facts.time_last);
    } else {
        std::string unit = facts.time_unit.empty() ? "" : " " + facts.time_unit;
        if (facts.frames == 1)
            std::printf("time %g%s\n", facts.time_first, unit.c_str());
        else if (facts.step_constant)
            std::printf("time %g to %g%s, step %g%s\n", facts.time_first, facts.time_last, unit.c_str(),
                        facts.time_step, unit.c_str());
        else
            std::printf("time %g to %g%s, step not constant\n", facts.time_first, facts.time_last, unit.c_str());
    }
}

namespace {

// Whether the times of two files can be set side by side, and the factor that takes b's into a's
// unit.
bool comparable(const series_facts& a, const series_facts& b, double& b_to_a)
{
    if (!a.has_times || !b.has_times || a.frame_numbers != b.frame_numbers)
        return false;
    double seconds_a = seconds_per(a.time_unit);
    double seconds_b = seconds_per(b.time_unit);
    b_to_a = 1.0;
    if (seconds_a != 0.0 && seconds_b != 0.0)
        b_to_a = seconds_b / seconds_a;
    else if (a.time_unit != b.time_unit)
        return false;
    return true;
}

// Past the spaces at p, eight bytes at a time: the columns of a table are padded with them.
// Stops at the first other byte, or where a load would pass words_end.
const char* past_spaces(const char* p, const char* words_end)
{
    while (p < words_end) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        std::uint64_t others = word ^ 0x2020202020202020;
        if (others != 0)
            return p + (std::countr_zero(others) >> 3);
        p += sizeof word;
    }
    return p;
}

// Nearly every line is one of per_line short decimals that ends well before the end of the
// data: read here in one go, by the word-at-a-time path, it returns its newline. Anything else (a
// number of another form, a token that isn't one or comes near the end of the data, another
// count of numbers) returns nullptr, for the parse token by token to judge.
const char* read_whole_line(table_parse& parse, const char* pos, const char* words_end)
{
    const bool tenfold = parse.facts.from_nm;
    const char* p = pos;
    double least = 0.0;
    for (int i = 0; i < parse.per_line; ++i) {
        p = past_spaces(p, words_end);
        while (p < words_end && is_blank(*p))
            ++p;
        if (p >= words_end)
            return nullptr;
        double value = 0.0;
        const char* stop = i == 0 && parse.per_line >= 2 ? read_word_decimal(p, parse.leading)
                           : tenfold                     ? read_word_decimal<true>(p, value)
                                                         : read_word_decimal(p, value);
        if (stop == nullptr)
            return nullptr;
        if (i == 1)
            least = value;
        else if (i > 1)
            least = std::fmin(least, value);
        else if (parse.per_line == 1)
            parse.alone = value;
        p = stop;
    }
    p = past_spaces(p, words_end);
    while (p < words_end && is_blank(*p))
        ++p;
    if (p >= words_end || *p != '\n')
        return nullptr;
    parse.least = least;
    parse.numbers = parse.per_line;
    return p;
}

// Lines of a time and one distance, read as runs of short decimals: from pos, the first number
// of a line, the lines whose two numbers a run reads and that a number on a later line follows
// (the last one read may go on). Each is taken as the line-by-line path takes it. Returns where
// the next line to read starts, or pos where the run reads none; where a line is refused, the
// newline that ends it, with `refused` set, as that path leaves it.
const char* read_lines_in_runs(table_parse& parse, const char* pos, const char* end, bool& refused)
{
    constexpr int most_numbers = 64;
    run_token tokens[most_numbers];
    decimal_run run = read_decimal_run(pos, end, nullptr, most_numbers, tokens);
    auto quotient = [](const run_token& t, bool tenfold) {
        auto digits = static_cast<double>(t.digits);
        if (!tenfold)
            return digits / word_decimal::powers_of_ten[t.fraction];
        return t.fraction == 0 ? digits * 10 : digits / word_decimal::powers_of_ten[t.fraction - 1];
    };
    int k = 0;
    for (; k + 2 < run.values && tokens[k + 1].line == tokens[k].line && tokens[k + 2].line > tokens[k + 1].line; k += 2) {
        parse.leading = quotient(tokens[k], false);
        parse.least = quotient(tokens[k + 1], parse.facts.from_nm);
        parse.numbers = 2;
        if (!end_data_line(parse)) {
            refused = true;
            const char* line_end = pos + tokens[k + 1].at;
            return static_cast<const char*>(std::memchr(line_end, '\n', static_cast<std::size_t>(end - line_end)));
        }
        parse.line += tokens[k + 2].line - tokens[k + 1].line;
    }
    return pos + (k == 0 ? 0 : tokens[k].at);
}

}  // namespace

std::size_t parse_table(table_parse& parse, const char* data, std::size_t len, bool at_end)
{
    const char* end = data + len;
    const char* pos = data;
    auto read_distance = [&](const char* at, double& value) {
        return parse.facts.from_nm ? read_tenfold(at, end, value) : read_value(at, end, value);
    };
    // Where the word-at-a-time path may no longer start: it loads up to word_decimal_reach bytes.
    const char* words_end = len >= word_decimal_reach ? end - word_decimal_reach + 1 : data;
    const bool runs = reads_decimal_runs();
    parse.header_cut = false;
    for (;;) {
        if (parse.skipping) {
            const char* newline = static_cast<const char*>(std::memchr(pos, '\n', static_cast<std::size_t>(end - pos)));
            if (newline == nullptr) {
                pos = end;
                break;
            }
            pos = newline;
            parse.skipping = false;
        }
        pos = past_spaces(pos, words_end);
        while (pos != end && is_blank(*pos))
            ++pos;
        if (pos == end)
            break;
        char c = *pos;
        if (c == '\n') {
            if (!end_data_line(parse))
                break;
            ++parse.line;
            ++pos;
            continue;
        }
        if (parse.numbers == 0 && (c == '#' || c == '@' || c == '&')) {
            const char* newline = static_cast<const char*>(std::memchr(pos, '\n', static_cast<std::size_t>(end - pos)));
            if (c == '&') {
                // The end of an xvg data set: what follows may only be more header lines.
                parse.set_ended = true;
                parse.skipping = true;
                continue;
            }
            if (newline == nullptr && !at_end) {
                parse.header_cut = true;
                break;
            }
            const char* line_end = newline != nullptr ? newline : end;
            // Labels after the data would change the unit of values already read.
            if (parse.per_line == 0)
                read_header_line(parse.facts, pos, line_end);
            pos = line_end;
            continue;
        }
        if (parse.set_ended) {
            parse.second_set = parse.line;
            break;
        }
        // Most lines of a time and a distance: many at a time, far from the end of the data.
        if (parse.numbers == 0 && parse.per_line == 2 && runs && end - pos >= decimal_run_reach) {
            bool refused = false;
            const char* next = read_lines_in_runs(parse, pos, end, refused);
            if (refused) {
                pos = next;
                break;
            }
            if (next != pos) {
                pos = next;
                continue;
            }
        }
        if (parse.numbers == 0 && parse.per_line != 0) {
            if (const char* newline = read_whole_line(parse, pos, words_end); newline != nullptr) {
                pos = newline;
                continue;
            }
        }
        const char* stop = nullptr;
        double value = 0.0;
        if (parse.numbers != 0) {
            stop = read_distance(pos, value);
        } else if (parse.per_line == 1) {
            stop = read_distance(pos, parse.alone);
        } else {
            stop = read_value(pos, end, parse.leading);
            // Before the first data line ends, its first number may be its only one.
            if (stop != nullptr && parse.per_line == 0) {
                if (parse.facts.from_nm)
                    read_tenfold(pos, end, parse.alone);
                else
                    parse.alone = parse.leading;
            }
        }
        const char* token_end = stop;
        if (token_end == nullptr) {
            token_end = pos;
            while (token_end != end && !is_space(*token_end))
                ++token_end;
        }
        // A token that touches the end may go on in the bytes that follow.
        if (token_end == end && !at_end)
            break;
        if (stop == nullptr) {
            parse.bad_line = parse.line;
            break;
        }
        // A frame's distance is its shortest: a salt bridge holds when any of its pairs is
        // close. fmin passes over a NaN unless every distance is one.
        if (parse.numbers == 1)
            parse.least = value;
        else if (parse.numbers > 1)
            parse.least = std::fmin(parse.least, value);
        ++parse.numbers;
        pos = stop;
    }
    if (at_end && pos == end && !parse.refused())
        end_data_line(parse);
    return static_cast<std::size_t>(pos - data);
}

void finish_table(table_parse& parse)
{
    series_facts& facts = parse.facts;
    facts.table = true;
    facts.frames = parse.count;
    if (!facts.has_times) {
        facts.frame_numbers = false;
        facts.time_unit.clear();
    } else if (parse.count > 1) {
        facts.time_step = (facts.time_last - facts.time_first) / (parse.count - 1);
        facts.step_constant = parse.least_step >= facts.time_step * (1 - 1e-3)
                              && parse.most_step <= facts.time_step * (1 + 1e-3);
    }
}

bool begins_as_table(int fd)
{
    char start[4096];
    ssize_t got = pread(fd, start, sizeof start, 0);
    for (ssize_t i = 0; i < got; ++i)
        if (!is_space(start[i]))
            return start[i] == '#' || start[i] == '@';
    return false;
}

int reading_table(int fd, const char* file_name, int column, int first, long long line, char* buffer,
                  std::size_t len, std::size_t capacity, long long file_size, series_facts* facts)
{
    table_parse parse;
    parse.column = column;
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
        // are made at once; the frame table grows on if they are more.
        consumed += used;
        if (!foreseen && parse.count > 0 && file_size > 0) {
            foreseen = true;
            double frames = parse.count + 1.1 * parse.count * static_cast<double>(file_size - consumed)
                                          / static_cast<double>(consumed);
            double most = std::min(first + std::min<double>(frames, max_series_values), double{max_frames});
            reserve_frames(static_cast<int>(most));
            // From the file's first frame, which those read so far have faulted in already, so
            // that the frames count as faulted from there on.
            prefault_frames(first, static_cast<int>(most));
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
    if (report_read_fault(file_name, faults))
        exit_refused();
    if (parse.ragged_line != 0)
        std::printf("File '%s' has %i numbers on line %lli where line %lli has %i\n", file_name,
                    parse.ragged_numbers, parse.ragged_line, parse.first_data_line, parse.per_line);
    else if (parse.back_line != 0)
        std::printf("File '%s' goes back in time at line %lli: a join of separate runs? Give each run as a "
                    "replica\n",
                    file_name, parse.back_line);
    else if (parse.second_set != 0)
        std::printf("File '%s' holds more than one data set\n", file_name);
    else if (parse.count == 0)
        std::printf("File '%s' has no values\n", file_name);
    else {
        finish_table(parse);
        print_table_line(parse.facts);
        if (facts != nullptr)
            *facts = std::move(parse.facts);
        return parse.count;
    }
    exit_refused();
}

int first_different_time(const series_facts& a, const series_facts& b)
{
    double b_to_a = 1.0;
    if (!comparable(a, b, b_to_a))
        return -1;
    int frames = std::min(a.frames, b.frames);
    for (int i = 0; i < frames; ++i) {
        double time_a = a.time_at(i);
        double time_b = b.time_at(i) * b_to_a;
        double apart = std::fabs(time_a - time_b);
        if (apart > 1e-6 * std::max(std::fabs(time_a), std::fabs(time_b)))
            return i;
        // Late in a long run a millionth of the time is more than a step (2 ps at 2 us): a time
        // as near to a neighbouring frame's as to its own is that frame's, whatever the ratio.
        // The files of one run hold the same times, which need no neighbour.
        if (apart > 0) {
            double gap = INFINITY;
            if (i > 0)
                gap = time_a - a.time_at(i - 1);
            if (i + 1 < a.frames)
                gap = std::min(gap, a.time_at(i + 1) - time_a);
            if (apart >= gap / 2)
                return i;
        }
    }
    return -1;
}

frame_step series_step(const series_facts& cc, const series_facts& no)
{
    double ignored = 1.0;
    if (cc.has_times && no.has_times && (!comparable(cc, no, ignored) || first_different_time(cc, no) >= 0))
        return {};
    const series_facts& timed = cc.has_times ? cc : no;
    if (!timed.has_times || !timed.step_constant)
        return {};
    return {timed.time_step, timed.frame_numbers ? "frame" : timed.time_unit};
}
