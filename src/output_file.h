// Output files that hold either their old content or the whole new one, never a part.
#pragma once
#include <cstddef>

// Puts data[0, size) in the file at path, replacing what it held, and returns whether every
// byte was written. A regular file, or a name that nothing has yet, gets a temporary file in its
// directory (that of a symbolic link's target, so the link stays a link) that is renamed over it
// once written and closed; on failure the temporary file is removed and the target left as it
// was; a file that may not be written to is refused, though a rename could replace it. Anything
// else (a FIFO, a device), a file in a directory that refuses a new file (its permissions, a
// read-only mount), and one that may be written but not replaced (another user's, in a sticky
// directory), is opened for writing only and written in place; a temporary file that can't be
// made for any other reason (a full disk, no file descriptor left) fails the write, the target
// left as it was. An interrupt, a termination or a hang-up during the write removes the
// temporary file before the process ends as the signal would end it. The file that standard
// output writes to gets the data through standard output, after what the caller has flushed.
bool write_whole_file(const char* path, const char* data, std::size_t size);

// Past the file-size limit a write then fails with EFBIG, to be reported as any failed write,
// rather than ending the process with SIGXFSZ.
void ignore_file_size_signal();
