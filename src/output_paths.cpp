// What the outputs of a run must be before its analysis starts.
#include "output_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "output_file.h"

namespace {

struct file_id {
    dev_t device;
    ino_t inode;
    bool operator==(const file_id&) const = default;
};

// A regular file that a write to `path` would replace. The report's own file is never replaced:
// what goes to it follows the report.
bool replaceable_file(const std::string& path, file_id& id)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    id = {info.st_dev, info.st_ino};
    return !is_standard_output(info);
}

// Where a write to a name that nothing has yet would put its file: the directory, as device and
// inode, and the name in it, symbolic links followed.
bool new_file_place(const std::string& path, file_id& directory, std::string& name)
{
    std::string target = link_target(path.c_str());
    if (target.empty())
        return false;
    std::string parent = directory_of(target);
    struct stat info {};
    if (stat(parent.empty() ? "." : parent.c_str(), &info) != 0)
        return false;
    directory = {info.st_dev, info.st_ino};
    name = target.substr(parent.size());
    return true;
}

bool same_file(const std::string& a, const std::string& b)
{
    file_id id_a {}, id_b {};
    if (replaceable_file(a, id_a))
        return replaceable_file(b, id_b) && id_a == id_b;
    struct stat info {};
    if (stat(a.c_str(), &info) == 0 || stat(b.c_str(), &info) == 0)
        return false;
    std::string name_a, name_b;
    return new_file_place(a, id_a, name_a) && new_file_place(b, id_b, name_b) && id_a == id_b
           && name_a == name_b;
}

// Why a write to `path` would fail from the start, as an errno value; 0 where it may succeed.
int why_not_writable(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return EISDIR;
        return access(path.c_str(), W_OK) == 0 ? 0 : errno;
    }
    if (errno != ENOENT || path.empty())
        return errno;
    std::string target = link_target(path.c_str());
    if (target.empty())
        return ELOOP;
    // A new file needs a directory that the user may search and add to.
    std::string parent = directory_of(target);
    return access(parent.empty() ? "." : parent.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

// An output file and the option that names it.
struct output {
    const char* option;
    const std::string* path;
};

int refuse()
{
    std::puts("Exiting");
    return 1;
}

}  // namespace

int check_output_paths(const driver_state& driver)
{
    std::vector<output> outputs;
    if (driver.distr_requested)
        outputs.push_back({"-d", &driver.distr_path});
    if (driver.summary_requested)
        outputs.push_back({"-o", &driver.summary_path});
    if (driver.conv_requested)
        outputs.push_back({"-conv", &driver.conv_path});

    std::vector<file_id> inputs;
    for (const std::string& series : driver.series_read) {
        struct stat info {};
        if (stat(series.c_str(), &info) == 0)
            inputs.push_back({info.st_dev, info.st_ino});
    }
    for (const output& out : outputs) {
        file_id id {};
        if (!replaceable_file(*out.path, id))
            continue;
        for (const file_id& input : inputs)
            if (input == id) {
                std::printf("File '%s' is also an input: it would be replaced\n", out.path->c_str());
                return refuse();
            }
    }
    // Each pair of them, named by the file given to the second.
    for (std::size_t b = 1; b < outputs.size(); ++b)
        for (std::size_t a = 0; a < b; ++a)
            if (same_file(*outputs[a].path, *outputs[b].path)) {
                std::printf("Options %s and %s name the same file '%s'\n", outputs[a].option, outputs[b].option,
                            outputs[b].path->c_str());
                return refuse();
            }
    for (const output& out : outputs)
        if (int error = why_not_writable(*out.path); error != 0) {
            std::printf("File '%s' can't be written: %s\n", out.path->c_str(), std::strerror(error));
            return refuse();
        }
    return go_on;
}
