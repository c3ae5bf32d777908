// Writing an output file whole: a temporary file beside the target, renamed over it.
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <string>

namespace {

// As many symbolic links as the system itself follows before it gives up with ELOOP.
constexpr int max_links = 40;

std::string directory_of(const std::string& name)
{
    std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// The name that writing to `path` lands on: symbolic links followed to the first name that is
// none, which need not exist yet. Empty where the links can't be followed.
std::string link_target(const char* path)
{
    std::string name = path;
    for (int links = 0; links <= max_links; ++links) {
        struct stat info {};
        if (lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return name;
        char target[PATH_MAX];
        ssize_t length = readlink(name.c_str(), target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) == sizeof target)
            return {};
        std::string next(target, static_cast<std::size_t>(length));
        name = next[0] == '/' ? next : directory_of(name) + next;
    }
    return {};
}

// The permission bits that creating the file directly would give it.
mode_t creation_mode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool write_all(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t written = write(fd, data, size);
        if (written < 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Write-only, as fopen's "w": opened for reading too, a FIFO would have the program as its own
// reader, which takes the data nobody else gets and never lets a full pipe drain.
bool write_in_place(const char* path, const char* data, std::size_t size)
{
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0)
        return false;
    bool written = write_all(fd, data, size);
    return close(fd) == 0 && written;
}

// Whether the file is the one standard output writes to: -d /dev/stdout with the report sent
// to a file. Replacing or emptying it would throw the report away.
bool is_standard_output(const struct stat& info)
{
    struct stat out {};
    return fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == info.st_dev && out.st_ino == info.st_ino;
}

}  // namespace

bool write_whole_file(const char* path, const char* data, std::size_t size)
{
    struct stat info {};
    bool exists = stat(path, &info) == 0;
    // The caller has flushed the report, so the data follows it in the stream.
    if (exists && S_ISREG(info.st_mode) && is_standard_output(info))
        return write_all(STDOUT_FILENO, data, size);
    if (exists ? !S_ISREG(info.st_mode) : errno != ENOENT)
        return write_in_place(path, data, size);
    // A rename would replace a file that may not be written to, as long as its directory may.
    if (exists && access(path, W_OK) != 0)
        return false;
    std::string target = link_target(path);
    // What the links lead to must be the file that path names; names under /proc/self/fd
    // read as links to names that may no longer be there.
    struct stat target_info {};
    if (target.empty()
        || (exists && (stat(target.c_str(), &target_info) != 0 || target_info.st_dev != info.st_dev
                       || target_info.st_ino != info.st_ino)))
        return write_in_place(path, data, size);

    std::string directory = directory_of(target);
    std::string temp = directory + "." + target.substr(directory.size()) + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0)
        return write_in_place(path, data, size);
    // The owner and group stay where they may (root's, or a group of the user's); only then the
    // bits, which a change of owner could clear. mkstemp makes the file 0600: it takes the
    // target's bits, or those of a new file.
    if (exists)
        (void)!fchown(fd, info.st_uid, info.st_gid);
    bool written = fchmod(fd, exists ? info.st_mode & 07777 : creation_mode()) == 0 && write_all(fd, data, size);
    written = close(fd) == 0 && written;
    if (written && std::rename(temp.c_str(), target.c_str()) == 0)
        return true;
    int rename_error = errno;
    unlink(temp.c_str());
    // In a sticky directory such as /tmp another user's file may be written but not replaced.
    if (written && (rename_error == EPERM || rename_error == EACCES))
        return write_in_place(path, data, size);
    return false;
}

void ignore_file_size_signal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}
