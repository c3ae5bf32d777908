// Output files that hold either their old content or the whole new one, never a part.
#pragma once
#include <cstddef>
#include <string>

// Puts data[0, size) in the file at path, replacing what it held, and returns whether every
// byte was written; where not, errno says why. A regular file, or a name that nothing has yet,
// gets a temporary file in its directory (that of a symbolic link's target, so the link stays a
// link) that is written, synced to the disk, closed and then renamed over it, the directory
// synced after; on failure the temporary file is removed and the target left as it was. The
// temporary file takes the target's owner and group where they may be given, its bits and its
// access ACL. A file that may not be written to is refused, though a rename could replace it.
// Anything else (a FIFO, a device), a file in a directory that refuses a new file (its
// permissions, a read-only mount), and one that may be written but not replaced (another
// user's, in a sticky directory), is opened for writing only and written in place, a regular
// file only once the room for the new content is reserved, so that a full disk leaves it as it
// was; a temporary file that can't be made for any other reason (a full disk, no file
// descriptor left) fails the write, the target left as it was. Any signal that would end the
// process during the write removes the temporary file before the process ends as the signal
// would end it. The file that standard output writes to gets the data through standard output,
// after what the caller has flushed.
bool write_whole_file(const char* path, const char* data, std::size_t size);

struct stat;
// Whether the file is the one standard output writes to: -d /dev/stdout with the report sent
// to a file. Replacing or emptying it would throw the report away.
bool is_standard_output(const struct stat& info);

// The name that writing to path lands on: symbolic links followed to the first name that is
// none, which need not exist yet. Empty where the links can't be followed.
std::string link_target(const char* path);

// The directory part of a name, with its final slash; empty for a name without one.
std::string directory_of(const std::string& name);

// Past the file-size limit a write then fails with EFBIG, to be reported as any failed write,
// rather than ending the process with SIGXFSZ.
void ignore_file_size_signal();
