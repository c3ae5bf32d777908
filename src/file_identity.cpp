// Whether two series files hold one series: the same file, or a copy of it.
#include "file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Fills buffer as far as the file goes; returns the bytes read, or -1 on a read error.
long read_full(int fd, char* buffer, long size)
{
    long got = 0;
    while (got < size) {
        ssize_t n = read(fd, buffer + got, static_cast<std::size_t>(size - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

// Read piece by piece, up to the first piece that differs; called from the option chain alone.
bool same_contents(int fd_a, int fd_b)
{
    constexpr long piece = 64 * 1024;
    static char a[piece], b[piece];
    for (;;) {
        long got_a = read_full(fd_a, a, piece);
        long got_b = read_full(fd_b, b, piece);
        if (got_a < 0 || got_b < 0 || got_a != got_b)
            return false;
        if (got_a == 0)
            return true;
        if (std::memcmp(a, b, static_cast<std::size_t>(got_a)) != 0)
            return false;
    }
}

}  // namespace

file_identity identify(const char* path)
{
    struct stat info {};
    file_identity id;
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode))
        return id;
    id.regular = true;
    id.device = info.st_dev;
    id.inode = info.st_ino;
    id.size = info.st_size;
    return id;
}

bool same_bytes(const char* path_a, const file_identity& a, const char* path_b, const file_identity& b)
{
    if (!a.regular || !b.regular)
        return false;
    if (a.device == b.device && a.inode == b.inode)
        return true;
    if (a.size != b.size)
        return false;
    int fd_a = open(path_a, O_RDONLY);
    int fd_b = open(path_b, O_RDONLY);
    bool same = fd_a >= 0 && fd_b >= 0 && same_contents(fd_a, fd_b);
    if (fd_a >= 0)
        close(fd_a);
    if (fd_b >= 0)
        close(fd_b);
    return same;
}
