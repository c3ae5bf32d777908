// The tables of MD tools read as series: whole and in pieces, with what their headers and times
// say, against values and lines worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bits_of.h"
#include "distance_sink.h"
#include "run_state.h"
#include "series_reader.h"
#include "series_table.h"

namespace {

// Where the parses of a test store their distances.
distance_sink distances;

// Feeds the text to parse_table as reading_table feeds it chunks: a first piece of `first`
// bytes, then pieces of `then`, the unconsumed rest of each offered again in front of the next.
table_parse parse_fed(const std::string& text, std::size_t first, std::size_t then)
{
    table_parse parse;
    distances = distance_sink{};
    parse.sink = &distances;
    std::string buffer;
    std::size_t next = 0;
    for (std::size_t piece = first;; piece = then) {
        std::size_t take = std::min(piece, text.size() - next);
        buffer.append(text, next, take);
        next += take;
        bool at_end = next == text.size();
        std::size_t used = parse_table(parse, buffer.c_str(), buffer.size(), at_end);
        if (parse.refused() || at_end)
            break;
        buffer.erase(0, used);
    }
    if (!parse.refused())
        finish_table(parse);
    return parse;
}

const std::string gmx_header =
    "# This file was created Wed Dec 30 10:12:41 2026\n"    // line 1
    "#   gmx distance -f traj.xtc -oall no.xvg\n"           // 2
    "@    title \"Distance\"\n"                            // 3
    "@    xaxis  label \"Time (ps)\"\n"                    // 4
    "@    yaxis  label \"Distance (nm)\"\n"                // 5
    "@TYPE xy\n"                                          // 6
    "@ s0 legend \"NH1 - OD1\"\n";                         // 7

struct table_case {
    const char* name;
    std::string text;
    std::vector<double> values;  // the column, frame by frame, in Å
    int distances = 1;
    bool from_nm = false;
    bool has_times = false;
    long long bad_line = 0, ragged_line = 0, back_line = 0, second_set = 0;
    int ragged_numbers = 0;
    long long cut_line = 0;
    bool repeated = false;  // the time that stops it equals the one before
    bool other_unit = false;
};

// Every cut of each text gives the same parse: lines and tokens that straddle pieces are read
// whole, and a header line cut anywhere still gives its label.
TEST(series_table, reads_every_table_alike_in_any_pieces)
{
    const std::vector<table_case> cases = {
        {"gmx distance, nm, the point moved rather than multiplied",
         gmx_header + "       0.000       0.330\n       0.200       0.300\n       0.400       2.5e-1\n",
         {3.3, 3.0, 2.5}, 1, true, true},
        {"two distance columns: the smaller",
         gmx_header + "0.0 0.412 0.285\n0.2 0.300 0.350\n", {2.85, 3.0}, 2, true, true},
        {"six distance columns, a NaN among them passed over",
         gmx_header + "0 0.5 0.4 nan 0.3 0.6 0.7\n1 0.9 0.8 0.7 0.6 0.5 0.45\n", {3.0, 4.5}, 6, true, true},
        {"one column, labelled in A, Windows line ends",
         "@    yaxis  label \"Distance (\xC3\x85)\"\r\n\r\n2.85\r\n  3.00 \r\n4.12\r\n", {2.85, 3.0, 4.12}},
        // A carriage return that no newline follows ends a line too, as old Mac editors wrote them.
        {"lone carriage returns", "# t d\r0 3.5\r\r1 2.5 \r2 4.5\r", {3.5, 2.5, 4.5}, 1, false, true},
        {"lone carriage returns, a ragged line", "# t d\r0 3.5\r1\r2 4.5\r", {3.5}, 1, false, true, 0, 3, 0, 0, 1},
        // The last data line has no line end: a file cut short as it was written, in a number.
        {"the last line cut short", gmx_header + "0 0.3\n1 0.4\n2 0.", {3.0, 4.0}, 1, true, true, 0, 0, 0, 0, 0, 10},
        {"the last line cut short after a return", "# t d\r\n0 3.5\r\n1 2", {3.5}, 1, false, true, 0, 0, 0, 0, 0, 3},
        {"a comment after the last data line, without its line end", "# t d\n0 3.5\n# end", {3.5}, 1, false, true},
        {"a time repeated", gmx_header + "0 0.3\n1 0.4\n1 0.5\n", {3.0, 4.0}, 1, true, true, 0, 0, 10, 0, 0, 0, true},
        {"distances in pm", "@    yaxis  label \"Distance (pm)\"\n330\n", {}, 1, false, false, 0, 0, 0, 0, 0, 0, false,
         true},
        // The parentheses name the unit: a word A or nm beside them names none.
        {"distances in pm, a word A beside them", "@ yaxis label \"Distance A-B (pm)\"\n330\n", {}, 1, false, false, 0, 0,
         0, 0, 0, 0, false, true},
        {"an area in A", "@ yaxis label \"Distance (A^2)\"\n9\n", {}, 1, false, false, 0, 0, 0, 0, 0, 0, false, true},
        {"an area in nm, the word nm beside it", "@ yaxis label \"nm-scale distance (nm^2)\"\n0.3\n", {}, 1, false, false,
         0, 0, 0, 0, 0, 0, false, true},
        {"cpptraj: #Frame and columns in A",
         "#Frame       ne_od1      nh1_od1\n       1       4.1200       2.8500\n       2       3.0000       4.0100\n",
         {2.85, 3.0}, 2, false, true},
        {"comment and blank lines among the data, a first line of blanks",
         "   \n# t d\n0 3.5\n\n# a restart of the writer\n1 2.5\n   @ legend\n2 4.5\n", {3.5, 2.5, 4.5}, 1,
         false, true},
        {"an & ends the set; header lines and blank lines may follow",
         gmx_header + "0 0.3\n1 0.4\n&\n@ s1 legend \"x\"\n\n", {3.0, 4.0}, 1, true, true},
        {"nm: inf, hexadecimal and exponents are ten times over too",
         "@ yaxis label \"d / nm\"\ninf\n0x1p-1\n1e-1\n-.5\n5.\n", {std::numeric_limits<double>::infinity(), 5.0,
                                                                     1.0, -5.0, 50.0}, 1, true},
        {"a token that isn't a number", gmx_header + "0 0.3\n1 0,4\n", {3.0}, 1, true, true, 9},
        {"a ragged line", gmx_header + "0 0.3 0.4\n1 0.4\n", {3.0}, 2, true, true, 0, 9, 0, 0, 2},
        {"a ragged line longer than the first", "# x\n1\n2\n3 4\n", {1.0, 2.0}, 1, false, false, 0, 4, 0, 0, 2},
        {"time going back", gmx_header + "0 0.3\n1 0.4\n0.5 0.5\n", {3.0, 4.0}, 1, true, true, 0, 0, 10},
        {"a second data set", gmx_header + "0 0.3\n&\n@target G0.S1\n0 0.5\n", {3.0}, 1, true, true, 0, 0, 0, 11},
    };
    for (const table_case& c : cases) {
        for (std::size_t first = 1; first <= c.text.size(); ++first) {
            for (std::size_t then : {std::size_t{1}, std::size_t{7}, c.text.size()}) {
                SCOPED_TRACE(std::string(c.name) + ", first piece " + std::to_string(first) + ", then "
                             + std::to_string(then));
                table_parse parse = parse_fed(c.text, first, then);
                EXPECT_EQ(parse.bad_line, c.bad_line);
                EXPECT_EQ(parse.ragged_line, c.ragged_line);
                EXPECT_EQ(parse.ragged_numbers, c.ragged_numbers);
                EXPECT_EQ(parse.back_line, c.back_line);
                EXPECT_EQ(parse.second_set, c.second_set);
                EXPECT_EQ(parse.cut_line, c.cut_line);
                EXPECT_EQ(parse.times.repeated, c.repeated);
                EXPECT_EQ(parse.other_unit, c.other_unit);
                ASSERT_EQ(parse.count, static_cast<int>(c.values.size()));
                for (int i = 0; i < parse.count; ++i)
                    EXPECT_EQ(bits_of(distances.at(i)), bits_of(c.values[static_cast<std::size_t>(i)]))
                        << "frame " << i << ": " << distances.at(i);
                EXPECT_EQ(parse.facts.distances, c.distances);
                EXPECT_EQ(parse.facts.from_nm, c.from_nm);
                EXPECT_EQ(parse.facts.has_times, c.has_times);
                if (::testing::Test::HasFailure())
                    return;
            }
        }
    }
}

// Long tables of a time and a distance, as gmx distance writes them, read many lines at a time:
// every value is strtod's of the distance in Å (in nm, of the text with its point moved), and
// what is no such line, wherever it falls among the others, is read or refused on its own line
// as the line-by-line reading reads or refuses it, whole and in pieces.
TEST(series_table, long_tables_read_as_their_lines_say_wherever_an_odd_line_falls)
{
    struct odd_line {
        const char* name;
        std::string text;     // the line, newline and all; TIME stands for the next time
        bool refused;         // the reading stops at it
        long long table_parse::*line;  // where the reading records its line, when refused
        int ragged_numbers;
        int line_in_text = 0;  // the line of the text it records
    };
    const odd_line odd_lines[] = {
        {"a comment", "# a restart of the writer\n", false, nullptr, 0},
        {"blank lines", "\n   \r\n\n", false, nullptr, 0},
        {"blank lines, then no number", "\n   \r\n\nTIME 0,3000\n", true, &table_parse::bad_line, 0, 3},
        {"three numbers", "TIME 0.3000 0.3100\n", true, &table_parse::ragged_line, 3},
        {"one number", "TIME\n", true, &table_parse::ragged_line, 1},
        {"no number", "TIME 0,3000\n", true, &table_parse::bad_line, 0},
        {"a time not after the last", "0.000 0.3000\n", true, &table_parse::back_line, 0},
        {"a second data set", "&\n0.000 0.3000\n", true, &table_parse::second_set, 0, 1},
        {"a long distance", "TIME 0.300000000001\n", false, nullptr, 0},
        // A return alone ends a line, among lines that the runs read many at a time.
        {"a line ended by a return alone", "TIME 0.3000\r", false, nullptr, 0},
        {"a time and its distance parted by a return alone", "TIME\r0.3000\n", true, &table_parse::ragged_line, 1},
    };
    std::mt19937 random(21);
    for (bool nm : {true, false}) {
        for (const odd_line& odd : odd_lines) {
            // After the first data line, which sets how many numbers a line holds.
            for (int place : {1, 2, 7, 30, 31, 32, 33, 150, 299}) {
                SCOPED_TRACE(std::string(odd.name) + (nm ? ", nm" : ", A") + ", after line " + std::to_string(place));
                std::string text = nm ? gmx_header : std::string("# time distance\n");
                long long line = nm ? 8 : 2;  // of the next line
                std::vector<double> want;
                long long odd_at = 0;
                const char* end_of_line = place % 2 == 0 ? "\n" : "\r\n";
                int time = 0;
                auto time_text = [&] {
                    char t[32];
                    std::snprintf(t, sizeof t, "%12.3f", 0.2 * time++);
                    return std::string(t);
                };
                for (int k = 0; k < 300; ++k) {
                    if (k == place) {
                        odd_at = line + odd.line_in_text;
                        std::string odd_text = odd.text;
                        if (std::size_t at = odd_text.find("TIME"); at != std::string::npos)
                            odd_text.replace(at, 4, time_text());
                        text += odd_text;
                        for (char c : odd_text)
                            line += c == '\n';
                        if (odd.text.find("0.300000000001") != std::string::npos)
                            want.push_back(nm ? std::strtod("3.00000000001", nullptr) : 0.300000000001);
                        if (odd.text.find("0.3000\r") != std::string::npos)
                            want.push_back(nm ? 3.0 : 0.3);
                    }
                    char distance[32];
                    std::snprintf(distance, sizeof distance, "%.4f", 0.2 + 0.7 * std::uniform_real_distribution<double>()(random));
                    // The same decimal in A: its point one place to the right.
                    std::string in_a = std::string(distance, 1) + std::string(distance + 2, 1) + "." + std::string(distance + 3);
                    want.push_back(std::strtod(nm ? in_a.c_str() : distance, nullptr));
                    text += time_text() + std::string(k % 3 + 1, ' ') + distance + end_of_line;
                    ++line;
                }
                if (odd.refused)
                    want.resize(static_cast<std::size_t>(place));
                for (std::size_t first : {text.size(), std::size_t{100}, std::size_t{4093}}) {
                    for (std::size_t then : {text.size(), std::size_t{61}}) {
                        table_parse parse = parse_fed(text, first, then);
                        for (auto field : {&table_parse::bad_line, &table_parse::ragged_line, &table_parse::back_line,
                                           &table_parse::second_set})
                            EXPECT_EQ(parse.*field, odd.refused && field == odd.line ? odd_at : 0) << "pieces " << first << ", " << then;
                        EXPECT_EQ(parse.ragged_numbers, odd.ragged_numbers);
                        ASSERT_EQ(parse.count, static_cast<int>(want.size())) << "pieces " << first << ", " << then;
                        int wrong = 0;
                        for (int i = 0; i < parse.count; ++i)
                            wrong += bits_of(distances.at(i)) != bits_of(want[static_cast<std::size_t>(i)]);
                        EXPECT_EQ(wrong, 0) << "pieces " << first << ", " << then;
                        if (!odd.refused) {
                            EXPECT_TRUE(parse.facts.has_times);
                        }
                        if (::testing::Test::HasFailure())
                            return;
                    }
                }
            }
        }
    }
}

// 0.33 × 10 is 3.3000000000000003, above -ref 3.3: a frame at the reference in nm would not lock
// where the same frame in Å does.
TEST(series_table, nm_values_are_the_doubles_nearest_the_values_in_angstrom)
{
    ASSERT_NE(0.33 * 10, 3.3);
    const std::vector<std::pair<const char*, double>> values = {
        {"0.330", 3.3}, {"0.300", 3.0}, {"0.253", 2.53}, {"0.900", 9.0}, {"0.0285e1", 2.85}, {"-0.000", -0.0},
        // seventeen digits, more than an integer below 2^53 holds: one division would round twice
        {"0.9648055014934041", 9.648055014934041},
        // longer than any fast path reads, and with exponents: still the point moved, not a product
        {"0.33000000000000000000000000000000000000000000000000000000000001", 3.3},
        {"-0.330000000000000000000000000000000000000000000000000000000000000000000000000000001e0", -3.3},
        {"33.000000000000000000000000000000000000000000000000000000000001e-2", 3.3},
        {"0.0000000000000000000000000000000000000000000000000000000000033e60", 33.0},
    };
    for (const auto& [text, angstrom] : values) {
        table_parse parse = parse_fed(std::string("@ yaxis label \"Distance (nm)\"\n") + text + "\n", 1000, 1000);
        ASSERT_EQ(parse.count, 1) << text;
        EXPECT_EQ(bits_of(distances.at(0)), bits_of(angstrom)) << text;
    }
}

// Random decimals in nm, against strtod of the same digits with the exponent one higher.
TEST(series_table, nm_values_are_ten_times_the_decimal_rounded_once)
{
    std::mt19937_64 random(18);
    std::string text = "@ yaxis label \"Distance (nm)\"\n";
    std::vector<double> expected;
    for (int i = 0; i < 20000; ++i) {
        std::string number = random() % 5 == 0 ? "-" : "";
        number += std::to_string(random() % 10000);
        // Now and then more digits than any fast path takes.
        int places = static_cast<int>(random() % 8 == 0 ? random() % 90 : random() % 20);
        if (places != 0) {
            number += '.';
            for (int d = 0; d < places; ++d)
                number += static_cast<char>('0' + random() % 10);
        }
        int exponent = random() % 4 == 0 ? static_cast<int>(random() % 41) - 20 : 0;
        std::string written = exponent != 0 ? number + "e" + std::to_string(exponent) : number;
        text += written + "\n";
        expected.push_back(std::strtod((number + "e" + std::to_string(exponent + 1)).c_str(), nullptr));
    }
    table_parse parse = parse_fed(text, text.size(), text.size());
    ASSERT_EQ(parse.count, static_cast<int>(expected.size()));
    for (int i = 0; i < parse.count; ++i)
        ASSERT_EQ(bits_of(distances.at(i)), bits_of(expected[static_cast<std::size_t>(i)]))
            << "frame " << i << ": " << expected[static_cast<std::size_t>(i)];
}

// A table that names no unit is refused where every distance in it, of every column, is below
// 1: the smallest of a frame's alone does not tell.
TEST(series_table, every_distance_counts_for_a_table_below_one)
{
    const std::pair<const char*, bool> tables[] = {
        {"# t d\n0 0.285\n1 0.300\n", false},
        {"# t d\n0 0.285\n1 1.000\n", true},
        {"# t d d\n0 0.5 1.5\n1 0.4 0.2\n", true},
        {"# t d d\n0 0.5 0.6\n1 0.4 nan\n", true},
        {"# t d d\n0 0.5 0.6\n1 0.4 0.9\n", false},
        {"# d\n0.5\n2.5\n", true},
        {"# d\n0.5\n0.25\n", false},
    };
    for (const auto& [text, reached] : tables)
        for (std::size_t piece : {std::size_t{1}, std::size_t{1000}})
            EXPECT_EQ(parse_fed(text, piece, piece).reached_one, reached) << text << ", pieces of " << piece;
}

TEST(series_table, labels_give_the_units)
{
    struct label_case {
        const char* header;
        bool from_nm, unit_named;
        const char* time_unit;
    };
    const label_case cases[] = {
        {"@    xaxis  label \"Time (ns)\"\n@    yaxis  label \"Distance (nm)\"\n", true, true, "ns"},
        {"@ yaxis label \"Distance (\\cE\\C)\"\n@ xaxis label \"t ( ps )\"\n", false, true, "ps"},
        {"@ yaxis label \"Distance (A)\"\n", false, true, ""},
        {"@ yaxis label \"RMSD\"\n@ xaxis label \"Time\"\n", false, false, ""},
        // nm only as a word: "nmr" is none, and a label without parentheses names no unit
        {"@ yaxis label \"nmr shift\"\n", false, false, ""},
        {"# yaxis label \"Distance (nm)\"\n", false, false, ""},
        // the parentheses name the unit, whatever letters stand beside them
        {"@ yaxis label \"Chain A distance (nm)\"\n", true, true, ""},
        {"@ yaxis label \"nm-scale distance (A)\"\n", false, true, ""},
        {"@ yaxis label \"Distance (Angstroms)\"\n", false, true, ""},
        {"@ yaxis label \"Distance (\xC3\x85ngstr\xC3\xB6m)\"\n", false, true, ""},
        {"@ yaxis label \"d / nm\"\n", true, true, ""},
    };
    for (const label_case& c : cases) {
        table_parse parse = parse_fed(std::string(c.header) + "0 1.5\n1 2.5\n", 1000, 1000);
        ASSERT_EQ(parse.count, 2) << c.header;
        EXPECT_EQ(parse.facts.from_nm, c.from_nm) << c.header;
        EXPECT_EQ(parse.facts.unit_named, c.unit_named) << c.header;
        EXPECT_EQ(parse.facts.time_unit, c.time_unit) << c.header;
        EXPECT_EQ(distances.at(1), c.from_nm ? 25.0 : 2.5) << c.header;
    }
}

series_facts times_of(const std::string& header, const std::string& times)
{
    std::string text = header;
    for (std::size_t at = 0, end; at < times.size(); at = end + 1) {
        end = times.find(' ', at);
        if (end == std::string::npos)
            end = times.size();
        text += times.substr(at, end - at) + " 3.0\n";
    }
    table_parse parse = parse_fed(text, 1000, 1000);
    EXPECT_FALSE(parse.refused()) << text;
    return parse.facts;
}

const std::string ps = "@ xaxis label \"Time (ps)\"\n";
const std::string ns = "@ xaxis label \"Time (ns)\"\n";

TEST(series_table, regular_times_keep_no_list_and_others_keep_every_time)
{
    series_facts regular = times_of(ps, "1000.000 1000.002 1000.004 1000.006 1000.008");
    EXPECT_TRUE(regular.times.empty());
    EXPECT_TRUE(regular.step_constant);
    EXPECT_NEAR(regular.time_step, 0.002, 1e-12);
    EXPECT_NEAR(regular.time_at(3), 1000.006, 1e-9);
    EXPECT_EQ(regular.time_last, 1000.008);

    // Steps 1, 1.0005 and 0.9995: within 0.1 % of their mean, though not on one line.
    series_facts close = times_of(ps, "0 1 2.0005 3");
    EXPECT_TRUE(close.step_constant);
    ASSERT_EQ(close.times.size(), 4u);
    EXPECT_EQ(close.time_at(2), 2.0005);

    series_facts uneven = times_of(ps, "0 1 2.002 3");
    EXPECT_FALSE(uneven.step_constant);

    series_facts single = times_of(ps, "5");
    EXPECT_FALSE(single.step_constant);
    EXPECT_EQ(single.time_step, 0.0);
}

TEST(series_table, a_pair_compares_its_times_in_one_unit)
{
    series_facts in_ps = times_of(ps, "0 0.2 0.4 0.6");
    EXPECT_EQ(first_different_time(in_ps, times_of(ns, "0 0.0002 0.0004 0.0006")), -1);
    EXPECT_EQ(first_different_time(in_ps, times_of(ps, "0 0.2 0.4000001 0.6")), -1);
    EXPECT_EQ(first_different_time(in_ps, times_of(ps, "0 0.2 0.400001 0.6")), 2);
    // an irregular list against a line
    EXPECT_EQ(first_different_time(in_ps, times_of(ps, "0 0.2 0.5 0.6")), 2);
    EXPECT_EQ(first_different_time(times_of(ps, "0 0.2 0.5 0.6"), in_ps), 2);
    // frame numbers are not set side by side with times
    EXPECT_EQ(first_different_time(in_ps, times_of("#Frame d\n", "1 2 3 4")), -1);
    // a file that names no time unit is taken in the unit of the one that does, either way round
    EXPECT_EQ(first_different_time(in_ps, times_of("# t d\n", "5 6 7 8")), 0);
    EXPECT_EQ(first_different_time(times_of("# t d\n", "0 0.2 0.4 0.7"), in_ps), 3);
    EXPECT_EQ(first_different_time(times_of("# t d\n", "0 0.2 0.4 0.6"), times_of(ns, "0 0.2 0.4 0.6")), -1);
    EXPECT_EQ(first_different_time(times_of("# t d\n", "0 1 2 3"), times_of("# t d\n", "0 1 2 4")), 3);
    EXPECT_EQ(first_different_time(times_of("#Frame d\n", "1 2 3"), times_of("#Frame d\n", "1 2 4")), 2);

    series_facts plain;
    plain.frames = 4;
    EXPECT_EQ(first_different_time(in_ps, plain), -1);
}

TEST(series_table, the_pair_gives_the_step_where_it_agrees)
{
    series_facts in_ps = times_of(ps, "0 0.2 0.4 0.6");
    series_facts plain;
    plain.frames = 4;
    frame_step step = series_step(in_ps, times_of(ns, "0 0.0002 0.0004 0.0006"));
    EXPECT_DOUBLE_EQ(step.step, 0.2);
    EXPECT_EQ(step.unit, "ps");
    step = series_step(plain, in_ps);
    EXPECT_DOUBLE_EQ(step.step, 0.2);
    EXPECT_EQ(step.unit, "ps");
    EXPECT_EQ(series_step(in_ps, times_of(ps, "0 0.4 0.8 1.2")).step, 0.0);
    EXPECT_EQ(series_step(in_ps, times_of("#Frame d\n", "1 2 3 4")).step, 0.0);
    EXPECT_EQ(series_step(times_of(ps, "0 1 2.002 3"), plain).step, 0.0);
    step = series_step(times_of("#Frame d\n", "1 2 3 4"), plain);
    EXPECT_EQ(step.step, 1.0);
    EXPECT_EQ(step.unit, "frame");
    EXPECT_EQ(series_step(plain, plain).step, 0.0);
}

// Through the file reader: chunks of 64 KiB and one byte, a header line longer than one (skipped,
// so that the label after it still counts) and data lines across chunk ends.
TEST(series_table, a_file_is_read_in_chunks_as_it_is_in_pieces)
{
    const char* path = "series_table_chunks.xvg";
    std::string text = "\n\n#" + std::string(70000, '-') + "\n@    yaxis  label \"Distance (nm)\"\n";
    const int frames = 20000;
    for (int i = 0; i < frames; ++i)
        text += std::to_string(i) + ".000 0." + std::to_string(100 + i % 900) + " 0.999\n";
    std::FILE* file = std::fopen(path, "w");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    series_facts facts;
    distances = distance_sink{};
    ASSERT_EQ(read_series_file(path, distances, 0, &facts), frames);
    std::remove(path);
    EXPECT_TRUE(facts.table);
    EXPECT_TRUE(facts.from_nm);
    EXPECT_EQ(facts.distances, 2);
    EXPECT_EQ(facts.frames, frames);
    EXPECT_TRUE(facts.times.empty());
    EXPECT_TRUE(facts.step_constant);
    EXPECT_EQ(facts.time_last, frames - 1.0);
    for (int i = 0; i < frames; ++i) {
        // 0.xyz nm is x.yz A, the double nearest it
        std::string written = std::to_string(100 + i % 900);
        double expected = std::strtod((written.substr(0, 1) + "." + written.substr(1)).c_str(), nullptr);
        ASSERT_EQ(bits_of(distances.at(i)), bits_of(expected)) << "frame " << i;
    }
}

}  // namespace
