// Lock flags for the tests, written as a string of '1' (locked) and '0'.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The flags packed as the program packs them, in exactly as many words as they need, so that
// a read past the last word is a read past the allocation.
inline std::vector<std::uint64_t> packed(const std::string& series)
{
    std::vector<std::uint64_t> bits((series.size() + 63) / 64);
    for (std::size_t i = 0; i < series.size(); ++i)
        if (series[i] == '1')
            bits[i / 64] |= std::uint64_t{1} << (i % 64);
    return bits;
}
