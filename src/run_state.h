// The run state: the settings, the frame table and the lock count table that the stages read
// and write, and their reset. It holds no result of a run (run_results does) and computes none.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A series file holds at most this many values; all replicas together at most max_frames.
inline constexpr int max_series_values = 1'000'000;
inline constexpr int max_frames = 10'000'000;
inline constexpr int max_resamples = 50000;

// Columns of a frame in the frame table.
inline constexpr int cc_column = 0;
inline constexpr int no_column = 1;

// A stretch of frames: a replica, the one trajectory of -cc and -no, or a half of one.
struct frame_range {
    int first;  // its first frame
    int count;  // its frames
};

struct run_state {
    double cc_ref;                      // C-C reference distance, Å
    double no_ref;                      // N-O reference distance, Å
    double temp;                        // temperature, K
    int points;                         // number of bootstrap resamples
    int points_in_model;                // frames drawn per resample
    int total_points;                   // frames in the trajectory: those of the series file read last
    int first_frame;                    // -from: the frames before it are dropped from every series
    double time_step;                   // between frames, in time_unit, where the files give one; else 0
    std::string time_unit;              // ps, ns, ...
    // The frame table: a run knows the references before it reads a file, and keeps of each
    // frame only whether each distance is within its reference: bit cc_column for C-C, bit
    // no_column for N-O. Grown by reserve_frames as series are read.
    std::uint8_t* frame_flags;
    // The references the flags compare with, by column: those the command line ends with, which
    // a -ref between two files' readings does not yet hold.
    double flag_references[2];
    // The trajectories the frame table holds, in the order given: the one of -cc and -no, or the
    // replicas of -rep, back to back. Stage 3 and later see them through the lock flags.
    std::vector<frame_range> series;
    int distrib_exists[max_resamples];  // per resample: locked frames among its draws
};

// Static storage, so it starts zero-filled; zeroing() then sets the defaults.
extern run_state state;

void zeroing();
