// Reading a distance series file into one column of the frame table.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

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

// What stops the reading of a series file in either grammar, plain or table.
struct read_faults {
    bool read_failed = false;
    bool too_many = false;           // a value beyond max_series_values
    bool table_full = false;         // a value beyond max_frames
    long long too_long_line = 0;     // line of a token longer than longest_value; 0 while none
    std::size_t longest_value = 0;   // characters
    long long bad_line = 0;          // line of a token that isn't a number; 0 while none
};
// Prints the message of the first fault there is and returns whether there was one.
bool report_read_fault(const char* file_name, const read_faults& faults);
// The line that ends every refusal of a series file, and the end of the process with status 1.
[[noreturn]] void exit_refused();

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

// What a series file held beside its values: for the line of the report after it, the check of
// a pair's times and the summary. A plain file holds values alone.
struct series_facts {
    int frames = 0;
    bool table = false;          // an MD tool's table (#/@ header lines), not plain numbers
    int distances = 1;           // the distances of a frame, of which it takes the smallest
    bool from_nm = false;        // the y-axis label named nm: the values were converted to Å
    bool unit_named = false;     // the label named nm or Å; otherwise the values are taken as Å
    bool has_times = false;      // a first column of times or frame numbers
    bool frame_numbers = false;  // cpptraj's #Frame header: the first column counts frames
    std::string time_unit;       // what the x-axis label names (ps, ns, ...), or empty
    double time_first = 0.0;
    double time_last = 0.0;
    double time_step = 0.0;      // (last - first) / (frames - 1); 0 for a single frame
    bool step_constant = false;  // every step within 0.1 % of time_step
    // Every time, kept only when the times are not time_first + i * time_step to 1e-9 relative;
    // a file of regular times keeps none.
    std::vector<double> times;

    double time_at(int frame) const
    {
        return times.empty() ? time_first + frame * time_step : times[static_cast<std::size_t>(frame)];
    }
};

// Fills column `column` of frames first, first + 1, ... of the frame table from the file and
// returns the number of values read; `facts`, where given, receives what else the file held.
// Any file that can't be opened or read whole as a series ends the process with a message and
// status 1.
int reading_at(const char* file_name, int column, int first, series_facts* facts = nullptr);
// The same from frame 0 on, setting the frame count to the values read.
void reading(const char* file_name, int column, series_facts* facts = nullptr);

// The first frame at which two files of a pair hold different times (beyond 1e-6 relative, each
// time converted from its file's unit where both units are known), or -1: also when either
// holds no times or their times can't be compared (frame numbers against times).
int first_different_time(const series_facts& a, const series_facts& b);

// The time between frames of a trajectory, where its files give one.
struct frame_step {
    double step = 0.0;  // 0 where unknown: no times, a step not constant, times that differ
    std::string unit;   // of the step: the x-axis label's (ps, ...), "frame", or empty
};
// The step of the trajectory the pair's files make: that of the C-C file, or of the N-O file
// where only it holds times, when it is constant to 0.1 % and the other file's times agree.
frame_step series_step(const series_facts& cc, const series_facts& no);
