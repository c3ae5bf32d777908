// Writing an output file whole: a temporary file beside the target, renamed over it.
#include "output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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

// A failed step's reason stays in errno for the caller, past the clean-up that follows it.
bool fail(int error)
{
    errno = error;
    return false;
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

// Room for size bytes from the start of a regular file, taken before a byte of its old content
// is overwritten. Where its file system reserves none, the data itself past the old end takes
// the room, the old end put back if it can't; the file is then written again from its start.
// (glibc's posix_fallocate would read the file to do the same, and this one is open for
// writing only.)
int reserve_room(int fd, const struct stat& info, const char* data, std::size_t size)
{
    int result;
    while ((result = fallocate(fd, 0, 0, static_cast<off_t>(size))) != 0 && errno == EINTR) {
    }
    if (result == 0)
        return 0;
    if (errno != EOPNOTSUPP && errno != ENOSYS)
        return errno;
    if (lseek(fd, info.st_size, SEEK_SET) >= 0 && write_all(fd, data, size) && lseek(fd, 0, SEEK_SET) == 0)
        return 0;
    int error = errno;
    (void)!ftruncate(fd, info.st_size);
    return error;
}

// Write-only, as fopen's "w": opened for reading too, a FIFO would have the program as its own
// reader, which takes the data nobody else gets and never lets a full pipe drain. A regular
// file gets the room for its new content first, so that a full disk or a file-size limit leaves
// it as it was; only then is its tail cut.
bool write_in_place(const char* path, const char* data, std::size_t size)
{
    int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    struct stat info {};
    bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    int error = 0;
    if (regular && size > 0)
        error = reserve_room(fd, info, data, size);
    if (error == 0 && !write_all(fd, data, size))
        error = errno;
    if (error == 0 && regular && ftruncate(fd, static_cast<off_t>(size)) != 0)
        error = errno;
    if (error == 0 && regular && fsync(fd) != 0)
        error = errno;
    if (close(fd) != 0 && error == 0)
        error = errno;
    return error == 0 || fail(error);
}

// The temporary file of the write in progress, for the handler of the signals that end a run: it
// may call only what is async-signal-safe, so the name waits in a buffer of its own.
char temp_path[PATH_MAX];
volatile std::sig_atomic_t temp_made = 0;

// The signals whose default action ends the process (SIGKILL aside, which can't be caught),
// beside the real-time ones, which end it too.
constexpr int ending_signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,
                                  SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM,
                                  SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS};

// The signals that remove the temporary file during a write, and what each did before.
struct signal_watch {
    sigset_t watched;
    struct sigaction previous[NSIG];
};

void remove_temp_and_end(int signal_number)
{
    if (temp_made)
        unlink(temp_path);
    // SA_RESETHAND has put the default action back, and SA_NODEFER lets it act at once.
    raise(signal_number);
}

void watch_one(int signal_number, signal_watch& watch)
{
    struct sigaction& previous = watch.previous[signal_number];
    if (sigaction(signal_number, nullptr, &previous) != 0)
        return;
    // A signal the process ignores stays ignored, and one it handles (a profiler's SIGPROF, a
    // sanitizer's SIGSEGV) is left to its handler.
    if ((previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL)
        return;
    struct sigaction action {};
    action.sa_handler = remove_temp_and_end;
    sigemptyset(&action.sa_mask);
    action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
    if (sigaction(signal_number, &action, nullptr) == 0)
        sigaddset(&watch.watched, signal_number);
}

// From here until restore_signals, every signal that would end the process removes the
// temporary file first, and then ends it as it would have.
void remove_temp_on_signals(signal_watch& watch)
{
    sigemptyset(&watch.watched);
    for (int signal_number : ending_signals)
        watch_one(signal_number, watch);
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
        watch_one(signal_number, watch);
}

void restore_signals(const signal_watch& watch)
{
    for (int signal_number = 1; signal_number < NSIG; ++signal_number)
        if (sigismember(&watch.watched, signal_number) == 1)
            sigaction(signal_number, &watch.previous[signal_number], nullptr);
}

// Holds the watched signals back until release_signals: the file is made and its name noted,
// or renamed and forgotten, with no signal in between.
void hold_signals(const signal_watch& watch, sigset_t& saved)
{
    pthread_sigmask(SIG_BLOCK, &watch.watched, &saved);
}

void release_signals(const sigset_t& saved)
{
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

// The access ACL of a file, as the extended attribute that holds it; empty where the file has
// none or its file system knows no ACLs. False where it can't be read for another reason.
constexpr const char* access_acl_name = "system.posix_acl_access";

bool read_access_acl(const std::string& path, std::string& acl)
{
    acl.clear();
    // The ACL may grow between the two calls: then once more.
    for (int tries = 0; tries < 3; ++tries) {
        ssize_t length = getxattr(path.c_str(), access_acl_name, nullptr, 0);
        if (length < 0)
            return errno == ENODATA || errno == ENOTSUP || errno == ENOSYS;
        acl.resize(static_cast<std::size_t>(length));
        length = getxattr(path.c_str(), access_acl_name, acl.data(), acl.size());
        if (length >= 0) {
            acl.resize(static_cast<std::size_t>(length));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
    return false;
}

// Syncs the directory's entries, so that the rename survives a power loss. A directory that
// the user may not open for reading can't be synced, nor one whose file system has no sync of
// directories: nothing more can be done there.
bool sync_directory(const std::string& directory)
{
    int fd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return true;
    int error = fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    close(fd);
    return error == 0 || fail(error);
}

enum class through_temp { replaced, failed, write_in_place };

through_temp failed_with(int error)
{
    errno = error;
    return through_temp::failed;
}

// The data to a temporary file in the directory of `target`, renamed over it; `old` is the
// target's stat where it exists, else null. Where it fails, errno says why.
through_temp replace_through_temp(const std::string& target, const struct stat* old, const char* data,
                                  std::size_t size, const signal_watch& watch)
{
    // A name of its own rather than one made from the target's, which may already be as long as
    // a name can be.
    std::string temp = directory_of(target) + ".ionlock.XXXXXX";
    if (temp.size() >= sizeof temp_path)
        return failed_with(ENAMETOOLONG);
    // Read before the temporary file exists: running out of memory ends the process at once.
    std::string acl;
    if (old != nullptr && !read_access_acl(target, acl))
        return through_temp::failed;
    sigset_t saved;
    hold_signals(watch, saved);
    std::memcpy(temp_path, temp.c_str(), temp.size() + 1);
    int fd = mkstemp(temp_path);
    int error = fd < 0 ? errno : 0;
    temp_made = fd >= 0;
    release_signals(saved);
    if (fd < 0) {
        // Only a directory that refuses new files leaves the target to be written in place; a
        // full disk or a lack of file descriptors would have it truncated and then fail, and
        // the old counts would be lost with the new.
        if (error == EACCES || error == EPERM || error == EROFS)
            return through_temp::write_in_place;
        return failed_with(error);
    }
    // The owner and group stay where they may (root's, or a group of the user's); only then the
    // bits, which a change of owner could clear. A member of the file's group who does not own
    // it may still give the new file that group, so that the other members keep their access.
    // mkstemp makes the file 0600: it takes the target's bits, or those of a new file. An ACL
    // comes last: its mask, not the owning group's entry, is what the group bits show, so the
    // bits alone would give the group the mask's rights and the named users and groups none.
    if (old != nullptr && fchown(fd, old->st_uid, old->st_gid) != 0)
        (void)!fchown(fd, static_cast<uid_t>(-1), old->st_gid);
    if (fchmod(fd, old != nullptr ? old->st_mode & 07777 : creation_mode()) != 0
        || (!acl.empty() && fsetxattr(fd, access_acl_name, acl.data(), acl.size(), 0) != 0)
        || !write_all(fd, data, size)
        // On the disk before the rename: after a power loss some file systems would otherwise
        // leave the target empty.
        || fsync(fd) != 0)
        error = errno;
    if (close(fd) != 0 && error == 0)
        error = errno;
    hold_signals(watch, saved);
    bool renamed = error == 0 && std::rename(temp_path, target.c_str()) == 0;
    int rename_error = renamed || error != 0 ? 0 : errno;
    if (!renamed)
        unlink(temp_path);
    temp_made = 0;
    release_signals(saved);
    if (renamed)
        return sync_directory(directory_of(target)) ? through_temp::replaced : through_temp::failed;
    // In a sticky directory such as /tmp another user's file may be written but not replaced.
    if (rename_error == EPERM || rename_error == EACCES)
        return through_temp::write_in_place;
    return failed_with(error != 0 ? error : rename_error);
}

}  // namespace

bool is_standard_output(const struct stat& info)
{
    struct stat out {};
    return fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == info.st_dev && out.st_ino == info.st_ino;
}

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

    signal_watch watch;
    remove_temp_on_signals(watch);
    through_temp outcome = replace_through_temp(target, exists ? &info : nullptr, data, size, watch);
    int error = errno;
    restore_signals(watch);
    if (outcome == through_temp::write_in_place)
        return write_in_place(path, data, size);
    return outcome == through_temp::replaced || fail(error);
}

std::string directory_of(const std::string& name)
{
    std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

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

void ignore_file_size_signal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}
