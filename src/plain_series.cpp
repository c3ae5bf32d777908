// The plain grammar: runs of short decimals many at a time, the rest a value at a time.
#include "plain_series.h"

#include <algorithm>
#include <cstring>

#include "decimal_runs.h"
#include "number_reader.h"
#include "run_state.h"

std::size_t parse_series(series_parse& parse, const char* data, std::size_t len, bool at_end)
{
    // Counters in locals: the conversions are calls the compiler can't see through.
    long long line = parse.line;
    int count = parse.count;
    // The values this file may still hold.
    const int limit = std::min(max_series_values, max_frames - parse.first);
    frame_batch batch(*parse.sink, parse.first + count);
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
        // the end of the data and with room for what a run reads at once. A run's digits go to
        // the sink as they are, each with its point's place for its scale.
        if (runs && end - pos >= decimal_run_reach && limit - count >= decimal_run_room) {
            int room = std::min(batch.decimal_room(decimal_run_room), limit - count);
            run_tokens into{batch.digits + batch.decimals, batch.scales + batch.decimals};
            decimal_run run = read_decimal_run(pos, end, room, into);
            batch.decimals += run.values;
            count += run.values;
            line += run.lines;
            pos = run.stop;
            if (!run.declined)
                continue;
        }
        double value = 0.0;
        // Nearly every other value: one the word-at-a-time path reads, far from the end of the
        // data, and its white space byte taken with it.
        if (pos < words_end && count != limit) {
            const char* stop = read_word_decimal(pos, value);
            if (stop != nullptr) {
                batch.add(value);
                ++count;
                line += *stop == '\n';
                pos = stop + 1;
                continue;
            }
        }
        // A variable of its own: the value above never has its address taken, and so stays in a
        // register.
        double other = 0.0;
        const char* stop = read_value(pos, end, other);
        bool number = stop != nullptr;
        if (!number)
            stop = token_end(pos, end);
        // A token that touches the end may go on in the bytes that follow.
        if (stop == end && !at_end)
            break;
        if (!number) {
            parse.bad_line = line;
            break;
        }
        if (count == limit) {
            (count == max_series_values ? parse.too_many : parse.table_full) = true;
            break;
        }
        batch.add(other);
        ++count;
        pos = stop;
    }
    parse.line = line;
    parse.count = count;
    return static_cast<std::size_t>(pos - data);
}

int headerless_table_numbers(const char* data, std::size_t len, bool at_end)
{
    constexpr int lines_looked_at = 100;
    const char* p = data;
    const char* end = data + len;
    int lines = 0;
    int per_line = 0;
    double last_first = 0.0;
    while (p != end && lines < lines_looked_at) {
        const auto* line_end = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (line_end == nullptr) {
            if (!at_end)
                break;
            line_end = end;
        }
        int numbers = 0;
        double first = 0.0;
        for (const char* q = p;;) {
            while (q != line_end && is_space(*q))
                ++q;
            if (q == line_end)
                break;
            double value = 0.0;
            q = read_value(q, line_end, value);
            if (q == nullptr)
                return 0;
            if (numbers++ == 0)
                first = value;
        }
        p = line_end == end ? end : line_end + 1;
        if (numbers == 0)
            continue;
        if (numbers < 2 || (lines != 0 && (numbers != per_line || !(first > last_first))))
            return 0;
        per_line = numbers;
        last_first = first;
        ++lines;
    }
    return lines >= 2 ? per_line : 0;
}
