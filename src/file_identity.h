// Whether two series files hold one series: the same file, or a copy of it.
#pragma once
#include <sys/types.h>

// What tells one regular file from another without reading it.
struct file_identity {
    bool regular = false;  // a pipe or a device reads anew each time: it is nothing's copy
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
};

// The identity of the file at path, as it stands now (through any symbolic link); a path that
// can't be looked up is no regular file.
file_identity identify(const char* path);

// Whether two regular files hold the same bytes: one file (one device and inode, whatever the
// links that lead to it), or two of one size whose bytes agree, read up to the first that
// differs. A file that can't be read whole holds nothing the other does.
bool same_bytes(const char* path_a, const file_identity& a, const char* path_b, const file_identity& b);
