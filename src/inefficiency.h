// The statistical inefficiency g of the lock state: how many frames of a trajectory make one
// independent sample of it. Kernels over packed lock flags, one per instruction set, summing in
// exact integers. It knows nothing of energies, errors or the report: a series of flags in, a
// number out, nothing kept between calls.
#pragma once
#include <cstdint>

// From this many frames on, the lags of one g are summed in blocks on the kept threads; a caller
// with several ranges at once leaves such a range to them.
inline constexpr int threaded_lag_frames = 20000;

// The statistical inefficiency g of the lock state of frames 0 to frames - 1 (at most
// max_series_values), packed as lock_bits packs it: bit i % 64 of word i / 64, the bits from `frames`
// up 0. It is g as pymbar's timeseries.statisticalInefficiency(x, fast=False, mintime=3) defines
// it: 1 + 2 Σ C_t (1 - t/N) over the lags t = 1, 2, ... below N - 1, up to the first lag above 3
// whose normalized autocorrelation C_t is at most 0, and never below 1. Not a number when every
// frame or no frame is locked: the lock state then has no variance to correlate.
// Its pairs are counted with the kernel of chosen_kernels().
double statistical_inefficiency(const std::uint64_t* bits, int frames);
// The same, on the baseline instruction set whatever the processor has, and with AVX2 at most
// (the baseline where the processor has none), so that the tests and the benchmark reach the
// code that a processor without AVX-512, or without AVX2, runs.
double statistical_inefficiency_baseline(const std::uint64_t* bits, int frames);
double statistical_inefficiency_avx2(const std::uint64_t* bits, int frames);

// The most starts that inefficiencies_from takes at once.
inline constexpr int most_starts = 64;

// g[c] = the statistical inefficiency of frames starts[c] to frames - 1 of the same packed flags,
// for count (at most most_starts) ascending starts, each below `frames`: the series from a later
// start, as the first frames of a run are dropped. One pass over the lags serves them all, so
// that 51 starts cost little more than the g of the longest. Each g[c] is the very double that
// statistical_inefficiency gives for those frames alone.
void inefficiencies_from(const std::uint64_t* bits, int frames, const int* starts, int count, double* g);
// The same on the baseline instruction set, for the tests.
void inefficiencies_from_baseline(const std::uint64_t* bits, int frames, const int* starts, int count, double* g);
