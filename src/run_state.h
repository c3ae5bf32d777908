// The one record that every stage of a run reads and writes.
#pragma once

inline constexpr int max_frames = 50000;
inline constexpr int max_resamples = 50000;

// Columns of a frame in the frame table.
inline constexpr int cc_column = 0;
inline constexpr int no_column = 1;

struct run_state {
    double cc_ref;                      // C-C reference distance, Å
    double no_ref;                      // N-O reference distance, Å
    double temp;                        // temperature, K
    int points;                         // number of bootstrap resamples
    int points_in_model;                // frames drawn per resample
    int total_points;                   // frames in the trajectory: those of the series file read last
    double dist[max_frames][2];         // per frame: C-C distance, then N-O distance, Å
    int distrib_exists[max_resamples];  // per resample: locked frames among its draws
};

// Static storage, so it starts zero-filled; zeroing() then sets the defaults.
extern run_state state;

void zeroing();
