// The one record of a run's results: every number that stage 3, stage 5 and the summary give,
// filled by estimates before any of it is printed. The report and the summary only read it, so
// that a number shown in both places is one double, computed once. Nothing here computes.
#pragma once
#include <string>
#include <vector>

#include "convergence.h"
#include "lock_kinetics.h"
#include "range_estimate.h"
#include "replica_stats.h"
#include "start_detection.h"

// The time between frames of the run, where its series carry one.
struct run_time_step {
    bool known;        // the step is above 0 and finite
    double step;       // in `unit`; NaN where not known
    std::string unit;  // ps, ns, ...; empty where not known
};

// What a series file held beside its values, as the line after its name in the report says.
struct file_facts {
    bool table;          // an MD tool's table, not plain numbers
    int distances;       // per frame, of which it takes the smallest
    bool from_nm;        // converted from nm
    bool frame_numbers;  // cpptraj's #Frame column
    double time_first;   // NaN where the file holds no times
    double time_last;
    double time_step;    // NaN where it holds no times, one frame, or a step that isn't constant
    std::string time_unit;  // of the x-axis label; empty where none, or no times
};

// A pair of series files as read: that of -cc and -no, or a replica of -rep.
struct input_pair {
    std::string cc_file, no_file;
    int frames;  // values of the files, before -from
    file_facts cc_facts, no_facts;
};

// The settings the run used, as stage 2 echoed them.
struct run_settings {
    double cc_ref;  // Å
    double no_ref;  // Å
    double temp;    // K
    int resamples;
    int frames_per_resample;
    int first_frame;  // of -from; 0 without it or with -from auto
    bool first_frame_auto;  // -from auto
};

// Whether the start of the run looks unequilibrated: the energy with each series from its
// detected start against that of all frames kept, made with -e and without -from auto.
struct start_check {
    bool made;    // some series has a detected start after its first frame kept
    bool warned;  // the energies differ by more than twice the error of the former
    double energy;  // cal/mol, of the frames from the detected starts, pooled over the replicas
    double error;   // its -e error, cal/mol; NaN where it has none
};

struct energy_spread {
    double mean;  // cal/mol
    double sd;    // sample standard deviation, cal/mol
};

struct run_results {
    run_settings settings;
    std::vector<input_pair> inputs;  // one pair, or the replicas in the order given
    run_time_step time_step;
    bool with_error;     // -e: the g and errors below are computed
    bool with_kinetics;  // -k: the kinetics below are counted
    bool with_replicas;  // -rep: replicas, spread, combined and test below
    // With -from auto or -e, per series in order: its detected start, the frame counted from
    // the series' frame 0 in its file (past the frames -from FRAME drops).
    bool with_starts;
    std::vector<detected_start> starts;
    start_check unequilibrated;  // with -e and without -from auto
    range_estimate whole;                  // every frame kept; its g with -e and no replicas only
    std::vector<range_estimate> replicas;  // per replica, in order
    std::vector<kinetic_results> replica_kinetics;  // per replica, with -k
    // With -e, one trajectory and an error of it: frames 0 to N/2 - 1, and the rest.
    bool with_halves;
    range_estimate halves[2];
    double halves_apart;  // |E1 - E2| in standard errors; NaN where a half has no error
    bool halves_differ;   // more than two standard errors apart: the run may not have converged
    spread_error spread;
    combined_error combined;  // with -e
    replica_test test;        // with -e
    kinetic_results kinetics;  // summed over the replicas, or of the one trajectory
    // With -conv: the points of the one trajectory, or of each replica and then of them pooled.
    std::vector<std::vector<convergence_point>> convergence;
    energy_spread bootstrap;   // stage 5's mean and standard deviation, once the draws are done
};
