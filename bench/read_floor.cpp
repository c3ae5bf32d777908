// The reading floor: reads each series file whole with one read(2) into one buffer sized by
// fstat, and converts every value with std::from_chars, nothing more. It prints how many values
// it read and their sum, so that no work is left out.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace {

bool is_space(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool read_series(const char* file_name, long& count, double& sum)
{
    int fd = open(file_name, O_RDONLY);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0)
        return false;
    auto size = static_cast<std::size_t>(info.st_size);
    // malloc rather than a vector: a vector would zero the bytes the read is about to write.
    char* text = static_cast<char*>(std::malloc(size + 1));
    if (text == nullptr || read(fd, text, size) != static_cast<ssize_t>(size))
        return false;
    close(fd);

    const char* pos = text;
    const char* end = pos + size;
    bool ok = true;
    for (;;) {
        while (pos != end && is_space(*pos))
            ++pos;
        if (pos == end)
            break;
        double value = 0.0;
        auto [stop, error] = std::from_chars(pos, end, value);
        if (error != std::errc{}) {
            ok = false;
            break;
        }
        sum += value;
        ++count;
        pos = stop;
    }
    std::free(text);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    long count = 0;
    double sum = 0.0;
    for (int i = 1; i < argc; ++i) {
        if (!read_series(argv[i], count, sum)) {
            std::fprintf(stderr, "read_floor: %s: not a series\n", argv[i]);
            return 1;
        }
    }
    std::printf("%ld values, sum %.3f\n", count, sum);
    return 0;
}
