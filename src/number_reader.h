// The number reader of series files: a token read as strtod reads a number whole ("%lf" with
// nothing left over), or ten times that, for distances in nm. Both grammars, plain and table,
// read every value here or through the fast paths this unit is built on; it knows nothing of
// lines, frames or files.
#pragma once
#include <cstddef>

#include "decimal_fast_path.h"

// Reads the token at `begin`, which is no white space and ends at the first white space or at
// `end`, as strtod reads a number whole. Returns the token's end with its value, or nullptr when
// it isn't a number. *end must be readable and white space or '\0'.
const char* read_value(const char* begin, const char* end, double& value);

// Ten times the number at `begin`, read as the decimal it is with its point moved one place to
// the right, whatever its length: 0.330 nm is then the double nearest 3.30, as a file in Å holds
// it, where 0.33 × 10 rounds twice and gives 3.3000000000000003. Numbers of no decimal form
// (inf, nan, hexadecimal) are multiplied. Returns what read_value returns.
const char* read_tenfold(const char* begin, const char* end, double& value);

// The end of the token at `begin`: the first white space byte, or `end`.
const char* token_end(const char* begin, const char* end);

// Whether the start [p, end) of a token too long to hold whole could still begin a number that
// strtod reads whole: only then is the token refused for its length rather than as no number.
// Errs on the side of "could", where only the length is blamed.
bool could_begin_number(const char* p, const char* end);
