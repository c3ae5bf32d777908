// An output file is replaced whole or left as it was, through symbolic links and with its bits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "output_file.h"

namespace fs = std::filesystem;

namespace {

// Exercises write_whole_file on real files, in a temporary directory that each test gets new and
// loses at its end. After a write the tests compare the content, the permission bits and the full
// listing of the directory, so that a temporary file left behind fails them as surely as wrong
// data does. The umask, the file-size limit and the signal handler belong to the whole process, so
// a test that changes one puts it back before it ends.
std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, closed at the end of its statement, so the text is in the file before
// the bits change. Setting them explicitly keeps the umask out of the result.
void put(const fs::path& path, const std::string& text, mode_t mode = 0644)
{
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, static_cast<fs::perms>(mode));
}

// stat follows symbolic links, so a link gives the bits of the file it names. The mask drops the
// file type and keeps the set-id and sticky bits.
mode_t mode_of(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// A set, because a directory is listed in no particular order. Subdirectories count as one name
// each and aren't entered.
std::set<std::string> entries(const fs::path& directory)
{
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory))
        names.insert(entry.path().filename());
    return names;
}

bool write_text(const fs::path& path, const std::string& text)
{
    return write_whole_file(path.c_str(), text.data(), text.size());
}

class output_file : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override
    {
        // mkdtemp writes over the six X's in place, so it needs a buffer it may change, and name
        // holds the real path afterwards.
        std::string name = (fs::temp_directory_path() / "output_file_test.XXXXXX").string();
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        dir = name;
    }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(output_file, new_file_gets_the_bits_that_creating_it_directly_gives)
{
    // Each mode is 0666 without the bits of the mask: 0666 & ~022 = 0644.
    struct {
        mode_t mask;
        mode_t mode;
    } cases[] = {{022, 0644}, {077, 0600}, {002, 0664}, {0, 0666}};
    // The umask can be read only by setting it, hence the throwaway 0.
    mode_t saved = umask(0);
    for (const auto& c : cases) {
        umask(c.mask);
        fs::path path = dir / "new.distr";
        EXPECT_TRUE(write_text(path, "1\n2\n"));
        EXPECT_EQ(slurp(path), "1\n2\n");
        EXPECT_EQ(mode_of(path), c.mode) << "umask " << std::oct << c.mask;
        EXPECT_EQ(entries(dir), std::set<std::string>{"new.distr"});
        // Without this the next case would find an existing file, whose bits are kept whatever the
        // umask.
        fs::remove(path);
    }
    umask(saved);
}

TEST_F(output_file, existing_file_is_replaced_whole_and_keeps_its_bits)
{
    fs::path path = dir / "old.distr";
    // No umask makes 0755 out of 0666, so these bits can only come from the old file.
    for (mode_t mode : {0640, 0600, 0604, 0755}) {
        // Longer than the new text, so that an overwrite without truncation would leave a tail
        // behind.
        put(path, "a longer old content\nof two lines\n", mode);
        EXPECT_TRUE(write_text(path, "7\n"));
        EXPECT_EQ(slurp(path), "7\n");
        EXPECT_EQ(mode_of(path), mode) << std::oct << mode;
        EXPECT_EQ(entries(dir), std::set<std::string>{"old.distr"});
    }
}

TEST_F(output_file, symbolic_link_stays_and_the_file_it_names_gets_the_data)
{
    fs::create_directories(dir / "real");
    fs::create_directories(dir / "links" / "deeper");
    // The order matters: the last link leads through deeper/rel, which the second case creates.
    // Each text counts from its own link's directory: ../../real/b is right from links/deeper, but
    // taken from links it would leave the test's directory.
    struct {
        const char* name;
        fs::path link;        // written through
        std::string points;   // the link's text
        fs::path target;      // the file that must get the data
        bool target_exists;
    } cases[] = {
        {"absolute", dir / "links/abs", (dir / "real/a").string(), dir / "real/a", true},
        {"relative, from the link's directory", dir / "links/deeper/rel", "../../real/b", dir / "real/b", true},
        {"dangling: the file is created", dir / "links/dangling", "../real/c", dir / "real/c", false},
        {"to a link in another directory", dir / "links/chain", "deeper/rel", dir / "real/b", true},
    };
    put(dir / "real/a", "old a\n", 0640);
    put(dir / "real/b", "old b\n", 0640);
    mode_t saved = umask(022);
    for (const auto& c : cases) {
        fs::create_symlink(c.points, c.link);
        // The case's name is the data, so real/b, written by two cases, must change the second
        // time too.
        EXPECT_TRUE(write_text(c.link, c.name)) << c.name;
        EXPECT_TRUE(fs::is_symlink(c.link)) << c.name;
        EXPECT_EQ(fs::read_symlink(c.link).string(), c.points) << c.name;
        EXPECT_EQ(slurp(c.target), c.name) << c.name;
        EXPECT_EQ(mode_of(c.target), c.target_exists ? 0640 : 0644) << c.name;
    }
    umask(saved);
    // The listings cover the targets' directory and the links' own, as a temporary file could be
    // left in either.
    EXPECT_EQ(entries(dir / "real"), (std::set<std::string>{"a", "b", "c"}));
    EXPECT_EQ(entries(dir / "links"), (std::set<std::string>{"abs", "chain", "dangling", "deeper"}));
    EXPECT_EQ(entries(dir / "links/deeper"), std::set<std::string>{"rel"});
}

// A file-size limit stops a write part-way, as a full disk does, but in any directory.
TEST_F(output_file, write_that_fails_part_way_leaves_the_target_as_it_was)
{
    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The default action of SIGXFSZ ends the process; ignored, it lets the write past the limit
    // fail with an error instead.
    auto saved_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    // Only the soft limit goes down: an unprivileged process couldn't raise a lowered hard limit
    // again.
    limit.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);

    std::string small(600, 'x');
    std::string large(5000, 'y');
    fs::path existing = dir / "existing.distr";
    fs::path fresh = dir / "fresh.distr";
    // Results are kept in variables until the limit is lifted, because it would also stop the
    // test's own messages when they go to a file already past 1000 bytes.
    bool small_written = write_text(fresh, small);
    put(existing, "old\n", 0640);
    bool large_over_existing = write_text(existing, large);
    bool large_to_new = write_text(dir / "new.distr", large);

    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, saved_handler);
    EXPECT_TRUE(small_written) << "a file within the limit";
    EXPECT_FALSE(large_over_existing);
    EXPECT_EQ(slurp(existing), "old\n");
    EXPECT_EQ(mode_of(existing), 0640);
    EXPECT_FALSE(large_to_new);
    EXPECT_EQ(entries(dir), (std::set<std::string>{"existing.distr", "fresh.distr"}));
}

TEST_F(output_file, name_that_can_take_no_file_fails_and_creates_nothing)
{
    fs::create_directory(dir / "adir");
    put(dir / "afile", "old\n");
    // errno holds the reason, for the message.
    struct {
        fs::path path;
        int error;
    } cases[] = {{dir / "nodir/out.distr", ENOENT}, {dir / "adir", EISDIR}, {dir / "afile/out.distr", ENOTDIR}};
    for (const auto& c : cases) {
        // Cleared so that a value left by an earlier call can't pass for this one's reason.
        errno = 0;
        EXPECT_FALSE(write_text(c.path, "1\n")) << c.path;
        EXPECT_EQ(errno, c.error) << c.path << ": " << std::strerror(errno);
    }
    fs::remove(dir / "afile");
    EXPECT_TRUE(fs::is_directory(dir / "adir"));
    EXPECT_TRUE(fs::is_empty(dir / "adir"));
    EXPECT_EQ(entries(dir), std::set<std::string>{"adir"});
}

// More than a pipe holds, so that the write blocks until the reader drains it.
TEST_F(output_file, fifo_is_written_in_place_for_its_reader)
{
    fs::path fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::string data(200000, '5');
    std::string got;
    // Opening a FIFO to write waits until someone opens it to read, so the reader needs its own
    // thread. Its slurp ends only when the writer closes, and got may be read only after the join.
    std::thread reader([&] { got = slurp(fifo); });
    EXPECT_TRUE(write_text(fifo, data));
    reader.join();
    EXPECT_EQ(got, data);
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(entries(dir), std::set<std::string>{"fifo"});
}

// A name of 255 bytes, the most a name may have, still gets a temporary file beside it: written
// in place, two runs at once could leave a mix of their counts.
TEST_F(output_file, name_as_long_as_a_name_can_be_is_replaced_whole)
{
    // A suffix added to this name would make it longer than 255 bytes, so the temporary file's
    // name can't be the target's with something appended.
    fs::path path = dir / std::string(255, 'n');
    put(path, "an old content\n", 0640);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    EXPECT_TRUE(write_text(path, "3\n"));
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    // The old file still exists while its replacement is being written, so the two can't share an
    // inode number; an equal one means the same file was written again.
    EXPECT_NE(after.st_ino, before.st_ino) << "the file was written in place, not replaced";
    EXPECT_EQ(slurp(path), "3\n");
    EXPECT_EQ(mode_of(path), 0640);
    EXPECT_EQ(entries(dir).size(), 1u);
}

}  // namespace
