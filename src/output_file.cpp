// Writing an output file whole: a temporary file beside the target, renamed over it.
#include "output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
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
        if (written < 0 && errno == EINTR)
            continue;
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

// The temporary file of the write in progress, for the handler of the signals that end a run: it
// may call only what is async-signal-safe, so the name waits in a buffer of its own.
char temp_path[PATH_MAX];
volatile std::sig_atomic_t temp_made = 0;
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int ending_count = sizeof ending_signals / sizeof ending_signals[0];

void remove_temp_and_end(int signal_number)
{
    if (temp_made)
        unlink(temp_path);
    // SA_RESETHAND has put the default action back, and SA_NODEFER lets it act at once.
    raise(signal_number);
}

// From here until restore_signals, an interrupt, a termination or a hang-up removes the
// temporary file before the process ends as the signal would end it; a signal the process
// ignores stays ignored. The dispositions they had are kept in `previous`.
void remove_temp_on_signals(struct sigaction previous[ending_count])
{
    for (int i = 0; i < ending_count; ++i) {
        sigaction(ending_signals[i], nullptr, &previous[i]);
        if (previous[i].sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = remove_temp_and_end;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigaction(ending_signals[i], &action, nullptr);
    }
}

void restore_signals(const struct sigaction previous[ending_count])
{
    for (int i = 0; i < ending_count; ++i)
        sigaction(ending_signals[i], &previous[i], nullptr);
}

// Holds the ending signals back until release_signals: the file is made and its name noted, or
// renamed and forgotten, with no signal in between.
void hold_signals(sigset_t& saved)
{
    sigset_t held;
    sigemptyset(&held);
    for (int signal_number : ending_signals)
        sigaddset(&held, signal_number);
    pthread_sigmask(SIG_BLOCK, &held, &saved);
}

void release_signals(const sigset_t& saved)
{
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

enum class through_temp { replaced, failed, write_in_place };

// The data to a temporary file in the directory of `target`, renamed over it; `old` is the
// target's stat where it exists, else null.
through_temp replace_through_temp(const std::string& target, const struct stat* old, const char* data,
                                  std::size_t size)
{
    // A name of its own rather than one made from the target's, which may already be as long as
    // a name can be.
    std::string temp = directory_of(target) + ".ionlock.XXXXXX";
    if (temp.size() >= sizeof temp_path)
        return through_temp::failed;
    sigset_t saved;
    hold_signals(saved);
    std::memcpy(temp_path, temp.c_str(), temp.size() + 1);
    int fd = mkstemp(temp_path);
    int make_error = errno;
    temp_made = fd >= 0;
    release_signals(saved);
    if (fd < 0) {
        // Only a directory that refuses new files leaves the target to be written in place; a
        // full disk or a lack of file descriptors would have it truncated and then fail, and
        // the old counts would be lost with the new.
        if (make_error == EACCES || make_error == EPERM || make_error == EROFS)
            return through_temp::write_in_place;
        return through_temp::failed;
    }
    // The owner and group stay where they may (root's, or a group of the user's); only then the
    // bits, which a change of owner could clear. A member of the file's group who does not own
    // it may still give the new file that group, so that the other members keep their access.
    // mkstemp makes the file 0600: it takes the target's bits, or those of a new file.
    if (old != nullptr && fchown(fd, old->st_uid, old->st_gid) != 0)
        (void)!fchown(fd, static_cast<uid_t>(-1), old->st_gid);
    bool written = fchmod(fd, old != nullptr ? old->st_mode & 07777 : creation_mode()) == 0
                   && write_all(fd, data, size);
    written = close(fd) == 0 && written;
    hold_signals(saved);
    bool renamed = written && std::rename(temp_path, target.c_str()) == 0;
    int rename_error = errno;
    if (!renamed)
        unlink(temp_path);
    temp_made = 0;
    release_signals(saved);
    if (renamed)
        return through_temp::replaced;
    // In a sticky directory such as /tmp another user's file may be written but not replaced.
    if (written && (rename_error == EPERM || rename_error == EACCES))
        return through_temp::write_in_place;
    return through_temp::failed;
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

    struct sigaction previous[ending_count];
    remove_temp_on_signals(previous);
    through_temp outcome = replace_through_temp(target, exists ? &info : nullptr, data, size);
    restore_signals(previous);
    if (outcome == through_temp::write_in_place)
        return write_in_place(path, data, size);
    return outcome == through_temp::replaced;
}

void ignore_file_size_signal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}
