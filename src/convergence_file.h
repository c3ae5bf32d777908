// The file of -conv: the convergence points of the run's record as GROMACS writes an .xvg, for
// xmgrace, gnuplot (examples/convergence.gp) and numpy. It writes what the record holds and
// computes nothing of its own.
#pragma once
#include <string>

#include "run_results.h"

// Writes the convergence sets of `results` to `path`, whole or not at all, under a header that
// names the program and `command_line`; a file that can't be written ends the process with a
// message and status 1. The file:
//   # ionlock VERSION: COMMAND LINE
//   @    title, subtitle, xaxis label, yaxis label, TYPE xy, a legend per column
//   then per set (the one trajectory; or each replica, then the pooled one, each after a "#"
//   line that names it) 20 lines of time, forward energy, its error, reverse energy, its error
//   (kcal/mol, "nan" where a value is not a number), the sets separated by lines "&".
void write_convergence(const run_results& results, const char* path, const std::string& command_line);
