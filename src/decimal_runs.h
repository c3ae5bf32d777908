// Runs of short decimals read many at a time, where the processor has the vector instructions
// for it (SSSE3, or AVX2 where it has that too): the bulk of every series file MD tools write.
// A run gives each value as its digits and their count after the point; what a value means (a
// distance, a time, a flag) is its reader's business.
#pragma once
#include <cstddef>
#include <cstdint>

// Bytes from where a run may start that the reader of runs needs readable, and the room for
// values it needs to read any.
constexpr long decimal_run_reach = 64;
constexpr int decimal_run_room = 28;

struct decimal_run {
    const char* stop;  // where the run ended: white space, or the first byte of a token
    int values;        // the values read
    long long lines;   // the newlines among the bytes before stop
    bool declined;     // stop is the first byte of a token the run doesn't read
};

// Where a run puts what it read of each token, the k-th at index k of each array: its digits, an
// integer below 10^8, and their count after the point, whose quotient decimal_value makes;
// where `at` and `lines` aren't null, also its first byte's offset from the run's start and the
// newlines before it from there.
struct run_tokens {
    std::int32_t* digits;
    std::int8_t* fractions;
    std::int32_t* at = nullptr;
    std::int32_t* lines = nullptr;
};

// Whether this processor reads runs; where it doesn't, read_decimal_run reads none.
bool reads_decimal_runs();

// Reads the tokens from p, the first byte of a token, up to the first that is anything but 1 to
// 8 digits with at most one point that has a digit on either side, as long as room is left for
// what 56 bytes may hold and decimal_run_reach bytes are readable before end; at most `room`
// tokens, into `into`.
decimal_run read_decimal_run(const char* p, const char* end, int room, const run_tokens& into);

// The readers of runs of each instruction set; null where this processor lacks the set.
using decimal_run_reader = decimal_run (*)(const char* p, const char* end, int room, const run_tokens& into);
decimal_run_reader ssse3_run_reader();
decimal_run_reader avx2_run_reader();
// The reader of runs the program uses: the widest this processor has. The one place where the
// kernel is chosen.
decimal_run_reader chosen_run_reader();
