// The time column of a series file: what a reading keeps of its times, the checks they must
// pass as they are read, and the comparison of a pair's times. The one place for rules of time.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

// What a series file held beside its values: for the line of the report after it, the check of
// a pair's times and the summary. A plain file holds values alone.
struct series_facts {
    int frames = 0;
    bool table = false;          // an MD tool's table (#/@ header lines), not plain numbers
    int distances = 1;           // the distances of a frame, of which it takes the smallest
    bool from_nm = false;        // the y-axis label named nm: the values were converted to Å
    bool unit_named = false;     // the label named nm or Å; otherwise the values are taken as Å
    std::string distance_unit;   // what the y-axis label's parentheses hold, or empty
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

// How far the times of a reading have come, beside its facts.
struct time_track {
    double step = 0.0;  // the first step, which regular times keep
    double least_step = 0.0;
    double most_step = 0.0;
    bool regular = true;  // the times so far are time_first + i * step
    // The frames the list of times may take at once, where the reading foresees them: pages that
    // no time reaches are never touched, where growing by doubling would touch one and a half
    // lists at once.
    int foreseen = 0;

    // A part of a file read on a thread of its own, as one of several that start from the
    // reading of the file's first two frames. Its first time follows the last of the part before:
    // their step is taken, and checked, when the parts are joined. Which times the list holds
    // depends on the file's first time off the line, so a part that meets one stops there.
    int part_first = -1;      // the frame of its first time; -1 in a reading of the whole file
    double part_time = 0.0;   // its first time
    int irregular_frame = 0;  // the first frame off the line of times, where the part stopped

    bool went_back = false;  // a time below or equal to the one before it
    bool repeated = false;   // of which: equal to it
};

// Whether `time`, of frame `frame` of a reading whose first time is `time_first`, is on the line
// of the first step. Times written to a few decimals stay this close to it; the pair's check asks
// for 1e-6, so the line stands for them in it.
[[gnu::always_inline]] inline bool near_the_line(const time_track& track, double time_first, double time, int frame)
{
    return std::fabs(time - (time_first + frame * track.step)) <= 1e-9 * std::max(std::fabs(time), track.step);
}

// Whether `time`, of frame `frame`, with `last` the time before it, is one of the common run:
// past the first two frames and a part's first, above the one before, and on the line.
[[gnu::always_inline]] inline bool on_the_line(const time_track& track, double time_first, double last, double time,
                                               int frame)
{
    return frame >= 2 && frame != track.part_first && time > last && track.regular &&
           near_the_line(track, time_first, time, frame);
}

// Takes `time` as the time of frame `frame` of the reading. Returns false where the reading must
// stop: the time goes back or repeats (went_back), or a part met a time off the line.
bool add_time_off_line(time_track& track, series_facts& facts, double time, int frame);
[[gnu::always_inline]] inline bool add_time(time_track& track, series_facts& facts, double time, int frame)
{
    if (!on_the_line(track, facts.time_first, facts.time_last, time, frame))
        return add_time_off_line(track, facts, time, frame);
    track.least_step = std::min(track.least_step, time - facts.time_last);
    track.most_step = std::max(track.most_step, time - facts.time_last);
    facts.time_last = time;
    return true;
}

// The step of a reading of `frames` frames that is done, into its facts.
void finish_times(const time_track& track, series_facts& facts, int frames);

// Seconds per unit of time, or 0 for a unit the program doesn't know.
double seconds_per(const std::string& unit);

// The first frame at which two files of a pair hold different times (beyond 1e-6 relative, each
// time converted from its file's unit where both units are known), or -1: also when either
// holds no times or their times can't be compared (frame numbers against times).
int first_different_time(const series_facts& a, const series_facts& b);

// Where the two files of a pair hold different times, says so and returns true.
bool report_different_times(const std::string& cc_path, const series_facts& cc, const std::string& no_path,
                            const series_facts& no);

// The time between frames of a trajectory, where its files give one.
struct frame_step {
    double step = 0.0;  // 0 where unknown: no times, a step not constant, times that differ
    std::string unit;   // of the step: the x-axis label's (ps, ...), "frame", or empty
};
// The step of the trajectory the pair's files make: that of the C-C file, or of the N-O file
// where only it holds times, when it is constant to 0.1 % and the other file's times agree.
frame_step series_step(const series_facts& cc, const series_facts& no);
