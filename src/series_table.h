// The tables of MD tools as series files: GROMACS .xvg, cpptraj .dat.
#pragma once
#include <cstddef>

#include "series_reader.h"

// How far the parsing of one table has come.
struct table_parse {
    int column = 0;           // column of the frame table that receives the distances
    int first = 0;            // frame that receives the first one
    int count = 0;            // frames stored so far
    int reserved = 0;         // frames the table was last seen to hold: below them none is made
    long long line = 1;       // line, from 1, of the next byte to be parsed
    series_facts facts;       // what the header and the data lines said, complete at the end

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
    double step = 0.0;              // the first step, which regular times keep
    double least_step = 0.0;
    double most_step = 0.0;
    bool regular = true;            // the times so far are facts.time_first + i * step

    // A part of a file parsed on a thread of its own, from frame `count` on, as one of several
    // that start from the parse of the file's first two frames. Its first line's time follows the
    // last of the part before: their step is taken, and checked, when the parts are joined. Which
    // times the list holds depends on the file's first time off the line, so a part that meets
    // one stops there; parsed again with `regular` false, it keeps every time it reads.
    int part_first = -1;            // the frame of its first line; -1 in a parse of the whole file
    double part_time = 0.0;         // the time of its first line
    int irregular_frame = 0;        // the first frame off the line of times, where the part stopped

    // The first refusal met ends the parse.
    long long bad_line = 0;        // a token that isn't a number
    long long ragged_line = 0;     // a data line with another count of numbers than the first
    int ragged_numbers = 0;        // its count
    long long back_line = 0;       // a time not above the one before it
    long long second_set = 0;      // data after an & line
    bool too_many = false;         // a frame beyond max_series_values
    bool table_full = false;       // a frame beyond max_frames

    bool refused() const
    {
        return bad_line != 0 || ragged_line != 0 || back_line != 0 || second_set != 0 || too_many || table_full;
    }
};

// Parses the whole lines and tokens of data[0, len) into the frame table and returns how many
// bytes it consumed, as parse_series does: what touches the end is offered again with the bytes
// that follow, unless at_end says none follow. data[len] must be readable and '\0'. Parsing stops
// at the first refusal. The times go to parse.facts as they come; finish_table completes them.
std::size_t parse_table(table_parse& parse, const char* data, std::size_t len, bool at_end);
void finish_table(table_parse& parse);
// The line of the report that says what a table held.
void print_table_line(const series_facts& facts);

// Reads the large table that the regular file fd of `size` bytes holds into column `column` from
// frame `first` on, in parts on up to `threads` threads (0 is usable_threads()), when it reads
// whole with nothing to report: returns its frames, `facts` what it held, as reading_table gives
// them. Returns -1 otherwise, its offset unmoved, for reading_table to read it from the start, so
// that every message is that reader's own.
int read_table_in_parts(int fd, long long size, int column, int first, series_facts& facts, int threads = 0);

// Whether the regular file fd begins as a table, by its first bytes, read without moving its
// offset.
bool begins_as_table(int fd);

// The rest of reading_at for a file found to be a table: buffer[0, len) holds its first bytes,
// up to `capacity`, read from fd (which it closes) and not yet parsed, from line `line` on.
// `file_size` is the size of a regular file, from which the frames it holds are foreseen, or -1.
// Prints the line that says what the table held; refuses as reading_at does.
int reading_table(int fd, const char* file_name, int column, int first, long long line, char* buffer,
                  std::size_t len, std::size_t capacity, long long file_size, series_facts* facts);

// Reads until count bytes are in or the file ends, in as few calls as the file allows: one for
// a regular file, more for a pipe. Returns the bytes read, or -1 on a read error.
long read_chunk(int fd, char* data, std::size_t count);
