// Reading a distance series file into one column of the frame table.
#pragma once
#include <cstddef>

// How far the parsing of one series has come.
struct series_parse {
    int column = 0;          // column of the frame table that receives the values
    int first = 0;           // frame that receives the first value
    int count = 0;           // values stored so far
    // Lines are not bounded by the frame table: a file may hold any number of blank ones.
    long long line = 1;      // line, from 1, of the next byte to be parsed
    long long bad_line = 0;  // line of the first token that isn't a number; 0 while there is none
    bool too_many = false;   // a value was met beyond max_series_values
    bool table_full = false; // a value was met beyond max_frames, the frames of all replicas
};

// Reads the token at `begin`, which is no white space and ends at the first white space or at
// `end`, as strtod reads a number whole ("%lf" with nothing left over). Returns the token's end
// with its value, or nullptr when it isn't a number. *end must be readable and white space or
// '\0'. Every grammar of series files reads its values through this one function.
const char* read_value(const char* begin, const char* end, double& value);

// Parses the whole tokens of data[0, len) into the frame table and returns how many bytes it
// consumed; a token that touches the end is left unconsumed, to be offered again with the bytes
// that follow it, unless at_end says none follow. data[len] must be readable and '\0'.
// Parsing stops at the first token that isn't a number and at the first value beyond capacity.
// The frame table grows as the values arrive.
std::size_t parse_series(series_parse& parse, const char* data, std::size_t len, bool at_end);

// Fills column `column` of frames first, first + 1, ... of the frame table from the file and
// returns the number of values read. Any file that can't be opened or read whole as a series
// ends the process with a message and status 1.
int reading_at(const char* file_name, int column, int first);
// The same from frame 0 on, setting the frame count to the values read.
void reading(const char* file_name, int column);
