// Runs of short decimals read many at a time, where the processor has the vector instructions
// for it (SSSE3, or AVX2 where it has that too): the bulk of every plain series file MD tools
// write.
#pragma once
#include <cstddef>
#include <cstdint>

// Bytes from where a run may start that the reader of runs needs readable, and the room for
// values it needs to read any.
constexpr long decimal_run_reach = 64;
constexpr int decimal_run_room = 28;

struct decimal_run {
    const char* stop;  // where the run ended: white space, or the first byte of a token
    int values;        // the values read, at out[0], out[2], ...
    long long lines;   // the newlines among the bytes before stop
    bool declined;     // stop is the first byte of a token the run doesn't read
};

// Where a run is asked for them, what it read of each token: its first byte's offset from p, the
// newlines before it from p, and its digits and their count after the point, of which the value
// is the quotient by that power of ten.
struct run_token {
    std::int32_t at;
    std::int32_t line;
    std::int32_t digits;
    std::int32_t fraction;
};

// Where a run is asked to, it keeps of each value only whether it is within a reference: it sets
// or clears `flag` in flags[0], flags[1], ... by whether the token's digits are at most
// most_digits[f], f its digits after the point, and writes no double.
struct run_flags {
    std::uint8_t* flags;
    std::uint8_t flag;
    const std::int32_t* most_digits;
};

// Whether this processor reads runs; where it doesn't, read_decimal_run reads none.
bool reads_decimal_runs();

// Reads the tokens from p, the first byte of a token, up to the first that is anything but 1 to
// 8 digits with at most one point that has a digit on either side, as long as room is left for
// what 56 bytes may hold and decimal_run_reach bytes are readable before end. Each value is the
// one correctly rounded quotient of its digits, an integer below 10^8, by a power of ten, which
// is strtod's value. The values go to every other double from out where it isn't null, at most
// `room` of them, and what was read of their tokens to `tokens` where it isn't null, as many.
decimal_run read_decimal_run(const char* p, const char* end, double* out, int room, run_token* tokens = nullptr,
                             const run_flags* into_flags = nullptr);

// The readers of runs of each instruction set, as read_decimal_run chooses among them; null
// where this processor lacks the set.
using decimal_run_reader = decimal_run (*)(const char* p, const char* end, double* out, int room, run_token* tokens,
                                           const run_flags* into_flags);
decimal_run_reader ssse3_run_reader();
decimal_run_reader avx2_run_reader();
