// The reader of chunks: a series file read from its start a chunk at a time on the calling
// thread, in either grammar, with the message of whatever stops it. It reads any file: a pipe,
// a small file, and a large one that the threads leave to it.
#pragma once
#include <cstddef>

#include "frame_sink.h"
#include "series_times.h"

// What the first bytes of a file, data[0, len) (data[len] readable and '\0'), say it is: a
// table (its first byte other than white space a # or an @), a table written without its
// header, or a plain series. A UTF-8 byte order mark before them is passed over.
struct file_start {
    bool table = false;
    int headerless_numbers = 0;  // k of a table without its header; 0 for none
};
file_start look_at_start(const char* data, std::size_t len, bool at_end);
// The same of the regular file fd, read without moving its offset: as many bytes as the reader
// of chunks looks at, so that both see the same.
file_start look_at_start(int fd);

// Reads the file fd (which it closes) from its start into the sink, its first value at frame
// `first`, and returns the values read; `size` is that of a regular file, or -1. Prints the line
// of a table; refuses the file, ending the process, where anything stops it.
int read_chunks(int fd, const char* file_name, frame_sink& sink, int first, long long size, series_facts* facts);
