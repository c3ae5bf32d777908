// What the kernels of the lag sums share, within the statistical inefficiency: the exact
// 128-bit sums, the starts of one computation, and the kernels of many starts at once
// (inefficiency_starts.cpp), which the lag loop of inefficiency.cpp calls as it calls its own.
// Not for any other unit: inefficiency.h is the interface.
#pragma once
#include <cstdint>

#include "inefficiency.h"

__extension__ typedef __int128 wide;
typedef std::uint64_t two_words __attribute__((vector_size(16)));
typedef std::uint64_t four_words __attribute__((vector_size(32)));
typedef std::uint64_t eight_words __attribute__((vector_size(64)));

#define IONLOCK_AVX512 "avx512f,avx512vpopcntdq,popcnt"
#define IONLOCK_AVX512_DQ IONLOCK_AVX512 ",avx512dq"

struct start_sum {
    wide sum;      // Σ D_t over the lags before the first that stops the sum
    bool stopped;  // a lag above 3 with D_t <= 0 was met
};

// The starts of one computation, ascending, and what each needs besides the flags.
struct start_set {
    const std::uint64_t* bits;
    int frames;  // N of the series from frame 0
    int count;
    int start[most_starts];
    wide locked[most_starts];  // from the start on
};

// Sums the lags from `from` (1 or more) to to - 1 for the starts whose `open` is set, into
// sums[c] (added to what it holds).
using lags_function = void (*)(const start_set& set, const bool* open, int from, int to, start_sum* sums);

// Σ D_t of each open start up to the lag that stops it: in the calling thread below
// threaded_lag_frames, in rounds of blocks on the kept threads from there on (lag_rounds.cpp).
void lag_sums(lags_function lags, const start_set& set, const bool* open, start_sum* sums);

#if defined(__x86_64__) && defined(__GNUC__)
// Many starts at once, several lags a step: four in the lanes of AVX2, eight in those of AVX-512
// (with its DQ instructions).
void lags_avx2_starts(const start_set& set, const bool* open, int from, int to, start_sum* sums);
void lags_avx512_starts(const start_set& set, const bool* open, int from, int to, start_sum* sums);
#endif
