// Where the reader of large files cuts a file, found from the split itself rather than a copy of
// its rule: the split reads nothing, so any file serves.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <vector>

#include "series_parts.h"

// The byte each range of a file of `size` bytes split for `threads` threads begins at; empty
// where the file isn't split.
inline std::vector<std::size_t> range_starts(std::size_t size, int threads)
{
    int fd = open("/dev/null", O_RDONLY);
    std::vector<std::size_t> starts;
    {
        file_split split;
        int count = split_in_parts(split, fd, static_cast<long long>(size), threads);
        for (int k = 0; k < count; ++k)
            starts.push_back(static_cast<std::size_t>(split.parts[k].begin));
    }
    close(fd);
    return starts;
}
