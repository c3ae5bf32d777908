// The bits of a double, for tests that compare values bit for bit (a NaN's payload, a zero's
// sign, the last bit of a rounding), where == would say too little or too much.
#pragma once
#include <bit>
#include <cstdint>

inline std::uint64_t bits_of(double value)
{
    return std::bit_cast<std::uint64_t>(value);
}
