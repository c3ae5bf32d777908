// The estimators of a run: they fill its record (run_results) from the lock flags, the settings
// and what the command line read, stage 3's part before anything of it is printed and stage 5's
// once the draws are done. They print nothing; the report and the summary read what they fill.
#pragma once
#include <string>

#include "command_line.h"
#include "run_results.h"

// The run's time step: known where it is above 0 and finite, the one rule by which every time
// and rate per time of the report and the summary is given or left out.
run_time_step time_step_of(double step, const std::string& unit);

// Stage 3: packs the lock flags of the frames kept, which the bootstrap then draws from, and
// fills every result of stage 3: the counts and energies of the trajectory and its replicas,
// with -e their g, errors and verdicts and the halves, with -k the kinetics, with -conv the
// convergence points.
void calc(const driver_state& driver, run_results& results);

// Mean and standard deviation of the energies of the resamples' lock counts.
energy_spread resampled_energy();
// Stage 5: resampled_energy() into the record.
void analyze(run_results& results);
