// Two series files hold one series when they are one file, through any link, or a copy of it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "file_identity.h"

namespace fs = std::filesystem;

namespace {

// Builds files that are alike in different ways in a fresh directory and asks same_bytes about
// pairs of them. put closes its file before it returns, so size and bytes are final when same
// identifies both paths and passes the identities on with the names. The directory is removed
// after each test with whatever it holds.
void put(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

bool same(const fs::path& a, const fs::path& b)
{
    return same_bytes(a.c_str(), identify(a.c_str()), b.c_str(), identify(b.c_str()));
}

class file_identity_test : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override
    {
        std::string name = (fs::temp_directory_path() / "file_identity_test.XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so dir can be set only afterwards.
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        dir = name;
    }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(file_identity_test, one_file_or_a_copy_is_the_same_series)
{
    // More than one piece of the comparison (64 KiB), so that the last piece decides.
    std::string series;
    // 30000 lines of 4 bytes make 120000: one full piece of 65536 and a last one of 54464, which
    // holds the digit changed at offset 119998.
    for (int k = 0; k < 30000; ++k)
        series += "5.0\n";
    std::string last_differs = series;
    last_differs[last_differs.size() - 2] = '1';
    std::string first_differs = series;
    first_differs[0] = '6';
    put(dir / "a", series);
    put(dir / "copy", series);
    put(dir / "last_differs", last_differs);
    put(dir / "first_differs", first_differs);
    put(dir / "longer", series + "5.0\n");
    fs::create_hard_link(dir / "a", dir / "hard");
    fs::create_symlink("a", dir / "link");
    // Both names lead to one inode here, yet the answer must be false. Nothing writes to the pipe,
    // so a plain open for reading would block.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);

    const struct {
        const char* a;
        const char* b;
        bool same;
        const char* why;
    } cases[] = {
        {"a", "a", true, "the same name"},
        {"a", "hard", true, "a hard link: the same inode"},
        {"link", "a", true, "a symbolic link to it"},
        {"a", "copy", true, "another file of the same bytes"},
        {"a", "last_differs", false, "the same size, the last byte but one differs"},
        {"first_differs", "a", false, "the same size, the first byte differs"},
        {"a", "longer", false, "one more value"},
        {"fifo", "fifo", false, "a pipe reads anew each time"},
        {"a", "missing", false, "a file that isn't there"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(same(dir / c.a, dir / c.b), c.same) << c.a << " and " << c.b << ": " << c.why;
}

}  // namespace
