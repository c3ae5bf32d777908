// The command line: the option chain, which reads the series files as it meets them, and what it asked for.
#pragma once
#include <string>
#include <vector>

#include "file_identity.h"
#include "series_reader.h"

// The files of one replica of -rep and the values each held.
struct replica_files {
    std::string cc_path, no_path;
    file_identity cc_file, no_file;  // as they stood once read
    int cc_values, no_values;
    int first;  // its first frame in the frame table
    series_facts cc_facts, no_facts;  // what else each file held
    frame_step step;                  // the replica's time step, where its files give one
};

// What the command line asked for beyond the run state's settings.
struct driver_state {
    // Per column of the frame table, the file read last into it by -cc or -no and its count of
    // values (0 while none is read: the reader refuses an empty series).
    std::string series_path[2];
    int series_values[2] = {0, 0};
    series_facts series_facts_of[2];  // and what else it held
    frame_step step;                  // the time step of -cc and -no, where their files give one
    std::vector<replica_files> replicas;  // -rep, in the order given
    std::vector<std::string> series_read; // every file read as a series, those read over too
    int next_frame = 0;                   // where the next replica's frames start
    bool distr_requested = false;         // -d met
    bool error_requested = false;         // -e met
    bool kinetics_requested = false;      // -k met
    std::string distr_path;               // the value of the last -d
    std::string from_option;              // -from as typed, when met
    bool from_auto = false;               // its value is auto: each series from its detected start
    bool summary_requested = false;       // -o met
    std::string summary_path;             // the value of the last -o
    std::string gap_option;               // -gap as typed, when met
    int gap_frames = 0;                   // -gap: the longest unlocked stretch -k bridges
    bool conv_requested = false;          // -conv met
    std::string conv_path;                // the value of the last -conv
    std::string command_line;             // the arguments, as a shell would read them back
};

// What read_arguments and check_arguments return when the run goes on.
inline constexpr int go_on = -1;

// Prints the line that follows what was wrong with the command line; returns status 1.
int usage_error();

// The option chain: applies the options in argv, reading the series files as they are met.
// Returns the exit status, or go_on.
int read_arguments(int argc, char** argv, driver_state& driver);
