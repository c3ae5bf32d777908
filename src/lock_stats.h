// The lock criterion, the trajectory estimate, the bootstrap and the statistics of its energies.
#pragma once

// Whether a frame of the frame table holds the ionic lock under the current references.
bool is_locked(const double frame[2]);

// Energy, cal/mol, of `locked` frames out of `total` at the current temperature.
double energy_of(int locked, int total);

struct energy_spread {
    double mean;  // cal/mol
    double sd;    // sample standard deviation, cal/mol
};

// Mean and standard deviation of the energies of the resamples' lock counts.
energy_spread resampled_energy();

void calc();
void disp(int resample_no);
// Ends the process with a message and status 1 when the file can't be written whole.
void print_distr(const char* file_name);
void analyze();
