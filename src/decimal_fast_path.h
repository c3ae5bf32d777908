// The fast path of the series reader: short plain decimals such as 9.123, read without strtod.
#pragma once

// Reads the number at [begin, end) when it is a plain decimal (a sign, digits with at most one
// decimal point, an optional exponent) whose value one correctly rounded IEEE operation gives
// exactly: at most 19 significant digits, their integer no more than 2^53, and a power of ten
// from 10^-22 to 10^22. The value is then what strtod gives for the same characters. Returns
// the end of the number, which the caller must check ends the token; returns nullptr when the
// text is anything else, for a full conversion to judge.
const char* read_short_decimal(const char* begin, const char* end, double& value);
