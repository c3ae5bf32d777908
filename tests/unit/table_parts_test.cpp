// Large tables read in parts on threads: the frames and facts of the reader of chunks, bit for
// bit, and anything that reader has a message for left to it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bits_of.h"
#include "distance_sink.h"
#include "run_state.h"
#include "series_reader.h"
#include "series_table.h"
#include "split_cuts.h"
#include "table_parts.h"

namespace {

// Where a reading of the tests stores its distances: by column, the reader of chunks' in 0 and
// the parts' in 1, to be set side by side.
distance_sink sinks[2];

const std::string nm_header = "# gmx distance\n@    title \"Distance\"\n@    xaxis  label \"Time (ps)\"\n"
                              "@    yaxis  label \"Distance (nm)\"\n@TYPE xy\n";
const std::string angstrom_header = "@    xaxis  label \"Time (ns)\"\n@    yaxis  label \"Distance (A)\"\n";
const std::string cpptraj_header = "#Frame         d1\n";

struct table_kind {
    const char* name;
    const std::string& header;
    int numbers;        // on a data line
    double irregular;   // the share of the file after which the steps vary; above 1 for never
    bool frame_numbers = false;
};

// Times of a step of 0.2 written to three decimals, or off by up to 0.006 from the given
// share of the file on; distances mostly of four decimals, now and then another form; comment
// lines, blank lines and Windows line ends here and there, as tools and editors leave them.
std::string large_table(const table_kind& kind, std::size_t size = std::size_t{3} << 19)
{
    std::mt19937_64 random(11);
    std::string text = kind.header;
    char number[64];
    double time = 0.0;
    for (int i = 0; text.size() < size; ++i) {
        if (kind.numbers >= 2) {
            if (kind.frame_numbers)
                std::snprintf(number, sizeof number, "%8d", i + 1);
            else
                std::snprintf(number, sizeof number, "%12.3f", time);
            text += number;
            // From the third frame at the earliest, the first whose time can be off the line.
            bool varies = i >= 1 && static_cast<double>(text.size()) > kind.irregular * static_cast<double>(size);
            if (varies)
                time += 0.2 + static_cast<double>(random() % 6 + 1) * (random() % 2 == 0 ? 0.001 : -0.001);
            else
                time = (i + 1) * 0.2;
        }
        for (int k = kind.numbers >= 2 ? 1 : 0; k < kind.numbers; ++k) {
            double distance = 0.1 + static_cast<double>(random() % 40000) / 10000.0;
            std::snprintf(number, sizeof number, random() % 97 == 0 ? " %.3e" : "%10.4f", distance);
            text += number;
        }
        text += i % 13 == 5 ? "\r\n" : "\n";
        if (i % 1001 == 500)
            text += i % 2 == 0 ? "# a comment\n" : "\n   \n@ s1 legend \"late\"\n";
    }
    return text;
}

// The reader of chunks: parse_table fed as reading_table feeds it, 64 KiB and one byte at a time.
table_parse read_in_chunks(const std::string& text, int column, int first)
{
    constexpr std::size_t capacity = (std::size_t{64} << 10) + 1;
    table_parse parse;
    parse.sink = &sinks[column];
    parse.first = first;
    std::string buffer;
    for (std::size_t next = 0;;) {
        std::size_t take = std::min(capacity - buffer.size(), text.size() - next);
        buffer.append(text, next, take);
        next += take;
        bool at_end = buffer.size() < capacity;
        std::size_t used = parse_table(parse, buffer.c_str(), buffer.size(), at_end);
        if (parse.refused() || at_end)
            break;
        buffer.erase(0, used);
    }
    EXPECT_FALSE(parse.refused());
    finish_table(parse);
    return parse;
}

std::string path_of_test()
{
    return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".xvg";
}

void write_file(const std::string& path, const std::string& text)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
}

// What read_table_in_parts makes of the text as a file; its offset must be where it was.
int read_file_in_parts(const std::string& text, int column, int first, int threads, series_facts& facts,
                       long long size = -1)
{
    std::string path = path_of_test();
    write_file(path, text);
    int fd = open(path.c_str(), O_RDONLY);
    int frames = read_table_in_parts(fd, size >= 0 ? size : static_cast<long long>(text.size()), sinks[column],
                                     first, facts, threads);
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 0) << "the reader of chunks reads from the start";
    close(fd);
    std::remove(path.c_str());
    return frames;
}

void expect_same_facts(const series_facts& a, const series_facts& b)
{
    EXPECT_EQ(a.frames, b.frames);
    EXPECT_EQ(a.table, b.table);
    EXPECT_EQ(a.distances, b.distances);
    EXPECT_EQ(a.from_nm, b.from_nm);
    EXPECT_EQ(a.unit_named, b.unit_named);
    EXPECT_EQ(a.has_times, b.has_times);
    EXPECT_EQ(a.frame_numbers, b.frame_numbers);
    EXPECT_EQ(a.time_unit, b.time_unit);
    EXPECT_EQ(bits_of(a.time_first), bits_of(b.time_first));
    EXPECT_EQ(bits_of(a.time_last), bits_of(b.time_last));
    EXPECT_EQ(bits_of(a.time_step), bits_of(b.time_step));
    EXPECT_EQ(a.step_constant, b.step_constant);
    ASSERT_EQ(a.times.size(), b.times.size());
    int mismatches = 0;
    for (std::size_t i = 0; i < a.times.size(); ++i)
        if (bits_of(a.times[i]) != bits_of(b.times[i]) && mismatches++ < 5)
            ADD_FAILURE() << "time " << i << ": " << a.times[i] << " and " << b.times[i];
}

TEST(table_parts, a_large_table_read_in_parts_gives_the_frames_and_facts_of_the_reader_of_chunks)
{
    const table_kind kinds[] = {
        {"one column, nm", nm_header, 1, 2.0},
        {"one column, A", angstrom_header, 1, 2.0},
        {"time and distance, nm", nm_header, 2, 2.0},
        {"time and distance, A, steps varying from the start", angstrom_header, 2, 0.0},
        {"time and distance, nm, steps varying from 70 %", nm_header, 2, 0.7},
        {"frame number and distance, cpptraj", cpptraj_header, 2, 2.0, true},
        {"time and six distances, nm, steps varying from 40 %", nm_header, 7, 0.4},
        {"time and six distances, A", angstrom_header, 7, 2.0},
    };
    for (distance_sink& sink : sinks)
        sink.reserve(200000 + 123457);
    for (const table_kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const std::string text = large_table(kind);
        for (int first : {0, 123457}) {
            table_parse serial = read_in_chunks(text, 0, first);
            ASSERT_GT(serial.count, 10000);
            // The kind is what it says: the serial reader kept a list of times where they vary.
            EXPECT_EQ(serial.facts.times.empty(), kind.irregular > 1.0 || kind.numbers == 1);
            for (int threads : {2, 3, 7, 16}) {
                SCOPED_TRACE("threads " + std::to_string(threads) + ", first frame " + std::to_string(first));
                for (int i = 0; i < serial.count; ++i)
                    sinks[1].values[static_cast<std::size_t>(first + i)] = -1.0;
                series_facts facts;
                ASSERT_EQ(read_file_in_parts(text, 1, first, threads, facts), serial.count);
                expect_same_facts(facts, serial.facts);
                int mismatches = 0;
                for (int i = first; i < first + serial.count; ++i)
                    if (bits_of(sinks[1].at(i)) != bits_of(sinks[0].at(i)) && mismatches++ < 5)
                        ADD_FAILURE() << "frame " << i << " read as " << sinks[1].at(i) << ", not "
                                      << sinks[0].at(i);
                EXPECT_EQ(mismatches, 0);
            }
        }
    }
}

// The report of the whole reader on the file: its message where it refuses the file.
std::string report_of(const std::string& text, int threads)
{
    std::string path = path_of_test();
    std::string out = path + ".out";
    write_file(path, text);
    EXPECT_EXIT(
        {
            std::freopen(out.c_str(), "w", stdout);
            setenv("IONLOCK_THREADS", std::to_string(threads).c_str(), 1);
            reading_at(path.c_str(), 1, 0);
            std::fflush(stdout);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), "");
    std::ifstream in(out);
    std::stringstream report;
    report << in.rdbuf();
    std::remove(out.c_str());
    std::remove(path.c_str());
    return report.str();
}

// The start of the first line that starts at or after byte `at`.
std::size_t line_from(const std::string& text, std::size_t at)
{
    while (at < text.size() && at > 0 && text[at - 1] != '\n')
        ++at;
    return at;
}

long long line_number(const std::string& text, std::size_t at)
{
    return 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n');
}

// Anything the reader of chunks has a message for is left to it: a fault on the second data line,
// on either side of a cut between parts (parts begin at the first line that begins at or after
// a multiple of 32 KiB), and at the end. The message comes with the line the fault is on.
TEST(table_parts, a_large_table_with_anything_to_report_is_left_to_the_reader_of_chunks)
{
    const table_kind gmx = {"gmx", nm_header, 2, 2.0};
    const std::string good = large_table(gmx);
    series_facts facts;
    ASSERT_GT(read_file_in_parts(good, 1, 0, 2, facts), 0);
    const std::string file = "'" + path_of_test() + "'";
    struct fault {
        std::string line;
        std::string message;  // after "File 'name' ", for a fault on line N
    };
    const fault faults[] = {
        {"     999.000    0.3000    0.2000\n", "has 3 numbers on line N where line 6 has 2"},
        {"     999.000\n", "has 1 numbers on line N where line 6 has 2"},
        {"     999.000    0.3abc\n", "has a value that isn't a number on line N"},
        {"     999.000    0.30\x01\n", "has a value that isn't a number on line N"},
        {"      -1.000    0.3000\n", "goes back in time at line N: a join of separate runs? Give each run as a replica"},
        {"    1." + std::string(70000, '0') + "    0.3000\n",
         "has a value longer than 65536 characters on line N"},
        {"&\n", "holds more than one data set"},
    };
    constexpr std::size_t block = std::size_t{32} << 10;
    for (const fault& f : faults) {
        const std::size_t size = good.size() + f.line.size();
        // A cut between two parts of two threads' split, and the start of the last part of seven
        // threads' split.
        const std::vector<std::size_t> two = range_starts(size, 2);
        const std::vector<std::size_t> seven = range_starts(size, 7);
        ASSERT_GE(two.size(), std::size_t{2});
        const std::size_t half = two[two.size() / 2];
        const std::size_t last = seven.back();
        ASSERT_GT(half, block);
        ASSERT_GT(last, half);
        std::size_t before_half = half - 1;
        while (good[before_half - 1] != '\n')
            --before_half;
        const std::pair<std::size_t, int> places[] = {
            {line_from(good, nm_header.size() + 1), 2},
            {before_half, 2},
            {line_from(good, half), 2},
            {line_from(good, last), 7},
            {good.size(), 3},
        };
        for (auto [at, threads] : places) {
            SCOPED_TRACE("fault " + f.message + " at byte " + std::to_string(at) + ", threads " + std::to_string(threads));
            std::string text = good;
            text.insert(at, f.line);
            ASSERT_EQ(text.size(), size);
            EXPECT_EQ(read_file_in_parts(text, 1, 0, threads, facts), -1);
            // A data set that ends with the file is no second one.
            if (f.line == "&\n" && at == good.size())
                continue;
            std::string message = f.message;
            if (std::size_t n = message.find(" N"); n != std::string::npos)
                message.replace(n + 1, 1, std::to_string(line_number(text, at)));
            EXPECT_EQ(report_of(text, threads), "File " + file + " " + message + "\nExiting\n");
        }
    }
    // A line longer than 32 KiB, with nothing to report, is left to it too: within a part, and
    // across a piece of a part's reading (64 KiB from the part's start).
    for (std::size_t at : {good.size() / 3, std::size_t{3} << 16}) {
        SCOPED_TRACE("long comment at byte " + std::to_string(at));
        std::string text = good;
        text.insert(line_from(good, at), "# " + std::string(40000, 'x') + "\n");
        EXPECT_EQ(read_file_in_parts(text, 1, 0, 2, facts), -1);
    }
}

// The step between the last frame of a part and the first of the next is one of the file's: a
// step of 0.21 among steps of 0.2 there makes it not constant, and its frame the first off the
// line of times, as anywhere else.
// Whether the line at `at` is a data line of large_table's: its time, right-aligned in 12.
bool is_data_line(const std::string& text, std::size_t at)
{
    std::size_t end = text.find('\n', at);
    return end - at > 12 && text[at + 11] >= '0' && text[at + 11] <= '9';
}

// The step between the last frame of a part and the first of the next is one of the file's: a
// step of 0.21, or of 0.19, among steps of 0.2 there makes it not constant, and its frame the
// first off the line of times, as anywhere else.
TEST(table_parts, the_step_across_a_cut_counts_as_any_other)
{
    for (double shift : {0.01, -0.01}) {
        SCOPED_TRACE("times shifted by " + std::to_string(shift) + " from a cut on");
        std::string text = large_table({"gmx", nm_header, 2, 2.0});
        constexpr std::size_t block = std::size_t{32} << 10;
        char time[16];
        for (std::size_t at = line_from(text, text.size() / 2 / block * block); at < text.size();) {
            std::size_t end = text.find('\n', at);
            if (is_data_line(text, at)) {
                std::snprintf(time, sizeof time, "%12.3f", std::strtod(text.c_str() + at, nullptr) + shift);
                text.replace(at, 12, time);
            }
            at = end + 1;
        }
        table_parse serial = read_in_chunks(text, 0, 0);
        ASSERT_FALSE(serial.facts.step_constant);
        ASSERT_FALSE(serial.facts.times.empty());
        series_facts facts;
        ASSERT_EQ(read_file_in_parts(text, 1, 0, 2, facts), serial.count);
        expect_same_facts(facts, serial.facts);
    }
}

// A time that repeats the one before is refused as a repeat where the two lines are the last of a
// part and the first of the next, as it is anywhere else and on one thread.
TEST(table_parts, a_time_repeated_across_a_cut_is_refused)
{
    std::string text = large_table({"gmx", nm_header, 2, 2.0});
    constexpr std::size_t block = std::size_t{32} << 10;
    std::size_t at = line_from(text, text.size() / 2 / block * block);
    while (!is_data_line(text, at))
        at = text.find('\n', at) + 1;
    std::size_t before = text.rfind('\n', at - 2) + 1;
    while (!is_data_line(text, before))
        before = text.rfind('\n', before - 2) + 1;
    text.replace(at, 12, text.substr(before, 12));
    series_facts facts;
    EXPECT_EQ(read_file_in_parts(text, 1, 0, 2, facts), -1);
    char time[32];
    std::snprintf(time, sizeof time, "%g", std::strtod(text.c_str() + before, nullptr));
    const std::string message = "File '" + path_of_test() + "' repeats the time " + time + " at line " +
                                std::to_string(line_number(text, at)) +
                                ": a join of two runs, or times written with too few digits (in ns?)\nExiting\n";
    EXPECT_EQ(report_of(text, 2), message);
    EXPECT_EQ(report_of(text, 1), message);
}

TEST(table_parts, a_table_past_the_frames_a_file_or_the_replicas_may_hold_is_left_to_the_reader_of_chunks)
{
    // One frame more than a file may hold; a replica that would fill the table past its end.
    std::string many = nm_header;
    for (int i = 0; i <= max_series_values; ++i)
        many += "0.3\n";
    series_facts facts;
    EXPECT_EQ(read_file_in_parts(many, 1, 0, 4, facts), -1);
    many.resize(many.size() - 4);
    EXPECT_EQ(read_file_in_parts(many, 1, 0, 4, facts), max_series_values);

    const std::string good = large_table({"gmx", nm_header, 2, 2.0});
    int frames = read_file_in_parts(good, 1, 0, 4, facts);
    ASSERT_GT(frames, 0);
    EXPECT_EQ(read_file_in_parts(good, 1, max_frames - frames + 1, 4, facts), -1);
    EXPECT_EQ(read_file_in_parts(good, 1, max_frames - frames, 4, facts), frames);
    // A file that grew, or shrank, after its size was taken.
    EXPECT_EQ(read_file_in_parts(good, 1, 0, 4, facts, static_cast<long long>(good.size()) - 1), -1);
    EXPECT_EQ(read_file_in_parts(good, 1, 0, 4, facts, static_cast<long long>(good.size()) + 1), -1);
    // Nor is a table small enough to be read sooner without threads taken, nor one on one thread.
    EXPECT_EQ(read_file_in_parts(good.substr(0, std::size_t{1} << 19), 1, 0, 4, facts), -1);
    EXPECT_EQ(read_file_in_parts(good, 1, 0, 1, facts), -1);
}

}  // namespace
