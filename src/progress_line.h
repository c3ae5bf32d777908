// A line on the terminal that says how far a long bootstrap has come and how long it has left.
#pragma once
#include <cstddef>
#include <cstdint>

// Shown only when standard error is a terminal and the bootstrap makes more draws than this:
// shorter ones end before anyone wonders, and scripts see nothing of it.
inline constexpr std::uint64_t progress_draws = 200'000'000;

struct progress_line {
    bool shown;               // the line is on the terminal
    std::uint64_t total;      // draws the bootstrap makes
    double started;           // monotonic clock, s
    double drawn_at;          // when the line was last drawn, s
    int width;                // characters of the line as last drawn
};

// The least time between two drawings of the line, s.
inline constexpr double progress_interval = 0.1;
// Seconds on the clock the line measures its times on: monotonic, from some fixed point.
double progress_clock();

// Draws the line for the first time when it is to be shown at all.
void progress_start(progress_line& line, std::uint64_t total);
// Redraws the line with `done` of its draws made, progress_interval after the last drawing at the
// soonest. On a terminal that gives its width the line is cut one column short of it, so that it
// never wraps. One thread at a time.
void progress_show(progress_line& line, std::uint64_t done);
// Erases the line and leaves the cursor where it found it.
void progress_end(progress_line& line);

// The text of the line: the share done and, once some draws are made, the time left at the
// pace so far, e.g. "Simulation: 37.5 % done, about 2 min 14 s left".
void progress_text(char* text, std::size_t size, std::uint64_t done, std::uint64_t total, double elapsed);
