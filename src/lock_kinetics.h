// How often the lock forms and breaks and how long it lasts, per range of frames of the packed
// lock flags. Plain functions: nothing is kept between calls, and nothing is printed here (the
// block of -k is the report's).
#pragma once
#include <cstdint>

// The counts of one range of frames (a replica, or the one trajectory), made to be summed over
// ranges: no stretch and no switch spans two of them.
struct kinetic_counts {
    int formations = 0;        // frames i >= 1 of the range, locked, whose frame i - 1 is not
    int breaks = 0;            // frames i >= 1 of the range, not locked, whose frame i - 1 is
    // A whole stretch neither starts at the range's first frame nor ends at its last one.
    int whole_locked = 0;      // whole locked stretches
    int whole_locked_frames = 0;  // their frames, summed
    int whole_unlocked = 0;
    int whole_unlocked_frames = 0;
    // Over every stretch, the two at the ends of the range included; 0 where the state never occurs.
    int longest_locked = 0;    // frames
    int longest_unlocked = 0;  // frames
    // The frames under the rates: frames 0 to N - 2 of a range of N frames.
    int locked_before_last = 0;
    int unlocked_before_last = 0;
};

// The counts of frames first to first + count - 1 of a table packed as lock_bits is (bit i % 64
// of word i / 64 set where frame i is locked), in one pass over its words; `first` need not
// start a word. All counts are 0 for count <= 0.
kinetic_counts count_kinetics(const std::uint64_t* bits, int first, int count);

// Sets locked, in frames 0 to frames - 1 of a table packed as lock_bits is, every unlocked
// stretch of at most `gap` frames that has a locked frame on both sides: the flicker across the
// cut that -gap keeps from counting as a break and a formation. A stretch at either end of the
// frames has no locked frame on one side and stays.
void bridge_gaps(std::uint64_t* bits, int frames, int gap);

// Adds the counts of one range into a total over ranges: sums, and the longest of any range.
void add_kinetics(kinetic_counts& total, const kinetic_counts& range);

// Why the two-state inefficiency has no value, or that it has one.
enum class two_state_verdict { defined, no_switch, rate_not_measured };

// What the block reports beyond the counts; NaN where the block prints "-".
struct kinetic_values {
    double mean_locked;    // frames, over the whole locked stretches; NaN with none
    double mean_unlocked;  // frames, over the whole unlocked stretches; NaN with none
    double breaking_rate;  // per frame: breaks / locked frames under the rates; NaN with none
    double forming_rate;   // per frame: formations / unlocked frames under the rates; NaN with none
    two_state_verdict verdict;
    double two_state_g;    // frames, (2 - a - b) / (a + b); NaN unless the verdict is defined
};

// The means, the maximum-likelihood rates of a two-state Markov chain and its inefficiency, from
// counts summed over ranges: no formation and no break is "no switch", before a rate that has
// no frame under it.
kinetic_values kinetics_of(const kinetic_counts& total);

// The values counted in frames as times, and the rates per unit of time, for a time step of
// `time_step` a frame: frames × step and rates / step; NaN, every one, where the step is NaN.
struct kinetic_times {
    double mean_locked, longest_locked;      // in the step's unit
    double mean_unlocked, longest_unlocked;
    double breaking_rate, forming_rate;      // per the step's unit
    double two_state_g;                      // in the step's unit
};

// All that -k reports of one range, or of a sum over ranges.
struct kinetic_results {
    kinetic_counts counts;
    kinetic_values values;
    kinetic_times times;
    int gap_frames = 0;  // counted with the gaps of up to this many frames bridged; 0: none
};
// The values and times of `counts`, with `time_step` NaN where the series carry none.
kinetic_results kinetics_from(const kinetic_counts& counts, double time_step);
