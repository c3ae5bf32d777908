// How many threads the run may use: the CPUs it may run on, or IONLOCK_THREADS.
#pragma once

// The most threads IONLOCK_THREADS may ask for: the CPUs a default affinity mask can name.
inline constexpr int max_threads = 1024;

// The number of threads for the bootstrap: IONLOCK_THREADS where it is set and not empty, else
// the CPUs of the process's affinity mask. A value that is not a whole number from 1 to
// max_threads gets a message and 0.
int bootstrap_threads();

// The same without a message: IONLOCK_THREADS where it is a valid number of threads, else the
// CPUs of the affinity mask. For the reading of large files, before the setting is checked.
int usable_threads();
