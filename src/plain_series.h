// The plain grammar of series files: numbers separated by white space, one per frame.
#pragma once
#include <cstddef>

#include "frame_sink.h"

// How far the parsing of one plain series has come.
struct series_parse {
    frame_sink* sink = nullptr;  // where the values go
    int first = 0;               // frame that receives the first value
    int count = 0;               // values stored so far
    // Lines are not bounded by the frame table: a file may hold any number of blank ones.
    long long line = 1;      // line, from 1, of the next byte to be parsed
    long long bad_line = 0;  // line of the first token that isn't a number; 0 while there is none
    bool too_many = false;   // a value was met beyond max_series_values
    bool table_full = false; // a value was met beyond max_frames, the frames of all replicas
};

// Parses the whole tokens of data[0, len) into the sink and returns how many bytes it consumed;
// a token that touches the end is left unconsumed, to be offered again with the bytes that
// follow it, unless at_end says none follow. data[len] must be readable and '\0'. Parsing stops
// at the first token that isn't a number and at the first value beyond capacity.
std::size_t parse_series(series_parse& parse, const char* data, std::size_t len, bool at_end);

// Whether the start of a file, data[0, len) with data[len] readable and '\0', is a table written
// without its header: its first non-blank lines (the first 100 that end within the data, or all
// of them where the file ends there, at least 2) each hold the same count k >= 2 of numbers, the
// first of which rises strictly from line to line, as a time column does. Returns k, or 0 for a
// plain series, also one wrapped over several numbers a line.
int headerless_table_numbers(const char* data, std::size_t len, bool at_end);
