// A large plain series file read in parts on threads.
#pragma once

#include "frame_sink.h"

// Reads the regular file `fd` of `size` bytes into the sink from frame `first` on, when it is
// large enough to pay for threads and reads whole without a fault, and returns the values read.
// It runs on up to `threads` threads, the calling one among them; 0 is usable_threads(). Returns
// -1 otherwise, its offset unmoved, for the reader of chunks to read it from the start: a file
// too small or too large, and any file with something to report (a token that isn't a number or
// is too long, too many values, a read error, a size other than `size`), so that the messages,
// their line numbers and which comes first are that reader's alone.
int read_plain_in_parts(int fd, long long size, frame_sink& sink, int first, int threads = 0);
