// The table grammar: header lines read for their labels, data lines a line at a time, or many
// lines of a time and a distance at once as runs of short decimals.
#include "series_table.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "decimal_runs.h"
#include "number_reader.h"
#include "run_state.h"
#include "table_header.h"
#include "table_lines.h"

namespace {

// The time of the data line just ended. Returns false when it is refused.
[[gnu::always_inline]] inline bool take_time(table_parse& parse, double time)
{
    if (add_time(parse.times, parse.facts, time, parse.count))
        return true;
    if (parse.times.went_back)
        parse.back_line = parse.line;
    return false;
}

[[gnu::always_inline]] inline bool take_time(table_parse& parse)
{
    return take_time(parse, parse.leading);
}

// Whether the file may hold one frame more; where it may not, the refusal.
[[gnu::always_inline]] inline bool room_for_frame(table_parse& parse)
{
    const int limit = std::min(max_series_values, max_frames - parse.first);
    if (parse.count != limit)
        return true;
    (parse.count == max_series_values ? parse.too_many : parse.table_full) = true;
    return false;
}

// The data line just ended makes a frame. Returns false when it is refused.
[[gnu::always_inline]] inline bool end_data_line(table_parse& parse, frame_batch& batch)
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
    if (parse.per_line >= 2 && !take_time(parse))
        return false;
    if (!room_for_frame(parse))
        return false;
    double distance = parse.per_line == 1 ? parse.alone : parse.least;
    parse.reached_one |= !(distance < 1.0);
    batch.add(distance);
    ++parse.count;
    return true;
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
    bool line_ended = false;
    for (int i = 0; i < parse.per_line; ++i) {
        p = past_blanks(past_spaces(p, words_end), words_end, line_ended);
        if (p >= words_end || line_ended)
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
        // Every distance counts, not only the smallest of a frame.
        if (i >= 1)
            parse.reached_one |= !(value < 1.0);
        p = stop;
    }
    p = past_blanks(past_spaces(p, words_end), words_end, line_ended);
    if (p >= words_end || line_ended || *p != '\n')
        return nullptr;
    parse.least = least;
    parse.numbers = parse.per_line;
    return p;
}

// What the lines read as runs carry from one to the next, in locals: the parse's own fields
// would be loaded again after every byte a line stores.
struct run_lines {
    double last;   // the time of the line before
    double least;  // the least and most steps so far
    double most;
    int count;
    long long line;
    bool reached_one;
    int stored = 0;  // distances put in the batch since the last write back

    explicit run_lines(const table_parse& parse)
        : last(parse.facts.time_last), least(parse.times.least_step), most(parse.times.most_step),
          count(parse.count), line(parse.line), reached_one(parse.reached_one)
    {
    }
    void write_back(table_parse& parse, frame_batch& batch)
    {
        parse.facts.time_last = last;
        parse.times.least_step = least;
        parse.times.most_step = most;
        parse.count = count;
        parse.line = line;
        parse.reached_one = reached_one;
        batch.decimals += stored;
        stored = 0;
    }
};

// Lines of a time and one distance, read as runs of short decimals: from pos, the first number
// of a line, the lines whose two numbers a run reads and that a number on a later line follows
// (the last one read may go on). Each is taken as the line-by-line path takes it. Returns where
// the next line to read starts, or pos where the run reads none; where a line is refused, the
// newline that ends it, with `refused` set, as that path leaves it.
const char* read_lines_in_runs(table_parse& parse, frame_batch& batch, const char* pos, const char* end, bool& refused)
{
    constexpr int most_numbers = 2 * frame_batch::size;
    std::int32_t digits[most_numbers];
    std::int8_t fractions[most_numbers];
    std::int32_t at[most_numbers];
    std::int32_t lines[most_numbers];
    decimal_run run = read_decimal_run(pos, end, most_numbers, {digits, fractions, at, lines});
    const int tenfold = parse.facts.from_nm ? 1 : 0;
    // The frames the file may still hold: past them a line is left to the line-by-line path,
    // which refuses it.
    const int room = std::min(max_series_values, max_frames - parse.first) - parse.count;
    // A carriage return that no newline follows ends a line, where the run counts no line end:
    // the lines are taken up to the first.
    const std::int32_t lone_at = first_lone_return(pos, run.stop, end);
    const double first_time = parse.facts.time_first;
    run_lines taken(parse);
    int space = batch.decimal_room(frame_batch::size);
    int k = 0;
    for (; k + 2 < run.values && k < 2 * room && lines[k + 1] == lines[k] && lines[k + 2] > lines[k + 1] &&
           at[k + 2] <= lone_at;
         k += 2) {
        // A time needs its value; a distance only goes to the sink, as its digits. A time on the
        // line of the first step is taken here, any other as add_time takes it.
        double time = decimal_value(digits[k], fractions[k]);
        if (on_the_line(parse.times, first_time, taken.last, time, taken.count)) {
            taken.least = std::min(taken.least, time - taken.last);
            taken.most = std::max(taken.most, time - taken.last);
            taken.last = time;
        } else {
            taken.write_back(parse, batch);
            if (!take_time(parse, time)) {
                refused = true;
                const char* line_end = pos + at[k + 1];
                return static_cast<const char*>(std::memchr(line_end, '\n', static_cast<std::size_t>(end - line_end)));
            }
            taken = run_lines(parse);
        }
        if (taken.stored == space) {
            taken.write_back(parse, batch);
            space = batch.decimal_room(frame_batch::size);
        }
        int scale = fractions[k + 1] - tenfold;
        taken.reached_one |= scale < 0 ? digits[k + 1] != 0
                                       : digits[k + 1] >= static_cast<std::int64_t>(word_decimal::integer_powers_of_ten[static_cast<std::size_t>(scale)]);
        batch.digits[batch.decimals + taken.stored] = digits[k + 1];
        batch.scales[batch.decimals + taken.stored] = static_cast<std::int8_t>(scale);
        ++taken.stored;
        ++taken.count;
        taken.line += lines[k + 2] - lines[k + 1];
    }
    taken.write_back(parse, batch);
    return pos + (k == 0 ? 0 : at[k]);
}

// The newline or carriage return at pos: returns where the parse goes on, or nullptr where it
// stops there, at a refused line or a return whose next byte is yet to come.
const char* take_line_end(table_parse& parse, frame_batch& batch, const char* pos, const char* end, bool at_end)
{
    if (*pos == '\r') {
        // What follows a return at the end of the data tells whether it ends the line.
        if (pos + 1 == end && !at_end)
            return nullptr;
        if (!lone_return(pos, end))
            return pos + 1;
    }
    if (!end_data_line(parse, batch))
        return nullptr;
    ++parse.line;
    return pos + 1;
}

// A line that starts with #, @ or &, at pos: returns where the parse goes on, or nullptr where
// the line goes on past the data and is to be offered again.
const char* take_header_line(table_parse& parse, const char* pos, const char* end, bool at_end)
{
    if (*pos == '&') {
        // The end of an xvg data set: what follows may only be more header lines.
        parse.set_ended = true;
        parse.skipping = true;
        return pos;
    }
    const char* line_end = line_end_of(pos, end);
    if (line_end == end && !at_end) {
        parse.header_cut = true;
        return nullptr;
    }
    // Labels after the data would change the unit of values already read.
    if (parse.per_line == 0)
        read_header_line(parse.facts, pos, line_end);
    return line_end;
}

// The number at pos, a token of the data line being read: returns its end, or nullptr where the
// parse stops at it, a token that may go on past the data or one that is no number.
const char* take_number(table_parse& parse, const char* pos, const char* end, bool at_end)
{
    auto read_distance = [&](double& value) {
        return parse.facts.from_nm ? read_tenfold(pos, end, value) : read_value(pos, end, value);
    };
    const char* stop = nullptr;
    double value = 0.0;
    if (parse.numbers != 0) {
        stop = read_distance(value);
    } else if (parse.per_line == 1) {
        stop = read_distance(parse.alone);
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
    // A token that touches the end may go on in the bytes that follow.
    if ((stop != nullptr ? stop : token_end(pos, end)) == end && !at_end)
        return nullptr;
    if (stop == nullptr) {
        parse.bad_line = parse.line;
        return nullptr;
    }
    // A frame's distance is its shortest: a salt bridge holds when any of its pairs is close.
    // fmin passes over a NaN unless every distance is one.
    if (parse.numbers == 1)
        parse.least = value;
    else if (parse.numbers > 1)
        parse.least = std::fmin(parse.least, value);
    if (parse.numbers >= 1)
        parse.reached_one |= !(value < 1.0);
    ++parse.numbers;
    return stop;
}

}  // namespace

std::size_t parse_table(table_parse& parse, const char* data, std::size_t len, bool at_end)
{
    const char* end = data + len;
    const char* pos = data;
    frame_batch batch(*parse.sink, parse.first + parse.count);
    // Where the word-at-a-time path may no longer start: it loads up to word_decimal_reach bytes.
    const char* words_end = len >= word_decimal_reach ? end - word_decimal_reach + 1 : data;
    const bool runs = reads_decimal_runs();
    parse.header_cut = false;
    for (;;) {
        if (parse.skipping) {
            pos = line_end_of(pos, end);
            if (pos == end)
                break;
            parse.skipping = false;
        }
        pos = past_spaces(pos, words_end);
        while (pos != end && is_blank(*pos) && *pos != '\r')
            ++pos;
        if (pos == end)
            break;
        char c = *pos;
        if (c == '\r' || c == '\n') {
            const char* next = take_line_end(parse, batch, pos, end, at_end);
            if (next == nullptr)
                break;
            pos = next;
            continue;
        }
        if (parse.numbers == 0 && (c == '#' || c == '@' || c == '&')) {
            const char* next = take_header_line(parse, pos, end, at_end);
            if (next == nullptr)
                break;
            pos = next;
            continue;
        }
        if (parse.set_ended) {
            parse.second_set = parse.line;
            break;
        }
        // No distance is read in a unit the program can't convert.
        if (parse.per_line == 0 && parse.numbers == 0 && names_other_unit(parse.facts)) {
            parse.other_unit = true;
            break;
        }
        // Most lines of a time and a distance: many at a time, far from the end of the data.
        if (parse.numbers == 0 && parse.per_line == 2 && runs && end - pos >= decimal_run_reach) {
            bool refused = false;
            const char* next = read_lines_in_runs(parse, batch, pos, end, refused);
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
        const char* stop = take_number(parse, pos, end, at_end);
        if (stop == nullptr)
            break;
        pos = stop;
    }
    // A last data line that no line end ends was cut short as the file was written: a number
    // cut there would be read as another.
    if (at_end && pos == end && !parse.refused() && parse.numbers != 0)
        parse.cut_line = parse.line;
    return static_cast<std::size_t>(pos - data);
}

void finish_table(table_parse& parse)
{
    parse.facts.table = true;
    parse.facts.frames = parse.count;
    finish_times(parse.times, parse.facts, parse.count);
}
