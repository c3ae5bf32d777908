// Reading a large series file on several threads, each its own range of the bytes.
#pragma once

// Reads the regular file `fd` of `size` bytes into column `column` from frame `first` on, when
// it is large enough to pay for threads and reads whole without a fault, and returns the
// values read. It runs on up to `threads` threads, the calling one among them; 0 is the CPUs
// of the affinity mask. Returns -1 otherwise, its offset unmoved, for the reader of chunks to
// read it from the start: a file too small or too large, and any file with something to report
// (a token that isn't a number or is too long, too many values, a read error, a size other than
// `size`), so that the messages, their line numbers and which comes first are that reader's
// alone.
int read_in_parts(int fd, long long size, int column, int first, int threads = 0);
