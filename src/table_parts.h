// A large table read in parts on threads.
#pragma once

#include "frame_sink.h"
#include "series_times.h"

// Reads the large table that the regular file fd of `size` bytes holds into the sink from frame
// `first` on, in parts on up to `threads` threads (0 is usable_threads()), when it reads whole
// with nothing to report: returns its frames, `facts` what it held, as the reader of chunks gives
// them. Returns -1 otherwise, its offset unmoved, for that reader to read it from the start, so
// that every message is that reader's own.
int read_table_in_parts(int fd, long long size, frame_sink& sink, int first, series_facts& facts, int threads = 0);
