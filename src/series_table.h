// The table grammar of series files: the tables MD tools write (GROMACS .xvg, cpptraj .dat),
// lines of numbers under header lines of # and @.
#pragma once
#include <cstddef>

#include "frame_sink.h"
#include "series_times.h"

// How far the parsing of one table has come.
struct table_parse {
    frame_sink* sink = nullptr;  // where the distances go
    int first = 0;               // frame that receives the first one
    int count = 0;               // frames stored so far
    long long line = 1;          // line, from 1, of the next byte to be parsed
    series_facts facts;          // what the header and the data lines said, complete at the end
    time_track times;

    // Within a line; a line may straddle chunks.
    bool header_cut = false;  // the parse stopped in a header line that goes on past the data
    bool skipping = false;    // in a header line too long to be looked at: skip to its end
    int numbers = 0;          // numbers met so far on the current data line
    double leading = 0.0;     // its first, as written: the time where there are two or more
    double alone = 0.0;       // its first as a distance in Å, for a table of one column
    double least = 0.0;       // the smallest of its others, in Å

    int per_line = 0;               // numbers on the first data line; 0 before it
    long long first_data_line = 0;  // its line
    bool set_ended = false;         // an & line has been met

    // The first refusal met ends the parse.
    long long bad_line = 0;        // a token that isn't a number
    long long ragged_line = 0;     // a data line with another count of numbers than the first
    int ragged_numbers = 0;        // its count
    long long back_line = 0;       // a time not above the one before it
    long long second_set = 0;      // data after an & line
    bool too_many = false;         // a frame beyond max_series_values
    bool table_full = false;       // a frame beyond max_frames
    bool other_unit = false;       // the y-axis label names a unit neither nm nor Å
    long long cut_line = 0;        // the last data line, which no line end ends

    // Whether a distance of 1 or more, or NaN, has been read, of any column: a table whose unit
    // is not given and whose distances are all below 1 is in nm, not Å.
    bool reached_one = false;

    bool refused() const
    {
        return bad_line != 0 || ragged_line != 0 || back_line != 0 || second_set != 0 || too_many || table_full ||
               other_unit || cut_line != 0;
    }
};

// Parses the whole lines and tokens of data[0, len) into the sink and returns how many bytes it
// consumed, as parse_series does: what touches the end is offered again with the bytes that
// follow, unless at_end says none follow. data[len] must be readable and '\0'. Parsing stops at
// the first refusal. The times go to parse.facts as they come; finish_table completes them.
std::size_t parse_table(table_parse& parse, const char* data, std::size_t len, bool at_end);
void finish_table(table_parse& parse);
