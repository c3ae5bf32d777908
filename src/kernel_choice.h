// Which instruction set the vector kernels (the reader of runs of short decimals and the
// popcounts of the correlation) may use: the processor's best, or less where IONLOCK_KERNEL asks,
// so that the baseline paths can be run and tested on any machine. Chosen once for the run.
#pragma once

// In order: each set includes the ones before it.
enum class kernel_set { baseline, ssse3, avx2, avx512 };

// The best set this processor runs the kernels of: SSSE3 with popcnt for the narrow reader of
// runs, AVX2 with BMI1 and BMI2 for the wide one, AVX-512F with its popcount for the correlation.
kernel_set processor_kernels();

// The set IONLOCK_KERNEL names ("baseline", "ssse3", "avx2" or "avx512"), through `named`;
// false for any other value. Empty or unset names the processor's own.
bool kernel_named(const char* setting, kernel_set& named);

// The set the run's kernels use: IONLOCK_KERNEL's where it is set and valid, the processor's
// where it names none, never more than the processor has. Read on the first call, the same ever
// after.
kernel_set chosen_kernels();

// Checks IONLOCK_KERNEL once the command line is read: a value that names no set gets a message
// on standard output and false; one above what the processor has gets a warning on standard
// error, the run going on with the processor's best.
bool check_kernel_setting();
