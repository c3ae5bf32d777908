// The messages of the reader: what stops the reading of a series file, and the line of the
// report that says what a table held. It reads nothing.
#pragma once
#include <cstddef>

#include "series_table.h"
#include "series_times.h"

// What stops the reading of a series file in either grammar, plain or table.
struct read_faults {
    bool read_failed = false;
    bool too_many = false;           // a value beyond max_series_values
    bool table_full = false;         // a value beyond max_frames
    long long too_long_line = 0;     // line of a token longer than longest_value; 0 while none
    std::size_t longest_value = 0;   // characters
    long long bad_line = 0;          // line of a token that isn't a number; 0 while none
};

// The line that ends every refusal of a series file, and the end of the process with status 1.
[[noreturn]] void exit_refused();

// Prints the message of the first fault there is and returns whether there was one.
bool report_read_fault(const char* file_name, const read_faults& faults);

// The refusals of a table's own grammar, after the faults of reading; returns whether there was
// one.
bool report_table_refusal(const char* file_name, const table_parse& parse);

// A table without its header, of `numbers` numbers a line, can't be told from two series of
// values in turn, nor can its unit be known: the reading ends there. Nothing where numbers is 0.
void refuse_headerless(const char* file_name, int numbers);

// The line of the report that says what a table held.
void print_table_line(const series_facts& facts);
