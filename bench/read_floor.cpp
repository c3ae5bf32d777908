// The reading floor: reads two series files whole and converts every value with std::from_chars,
// nothing more. It prints how many values it read and their sum, so that no work is left out.
#include <charconv>
#include <cstdio>
#include <vector>

namespace {

bool is_space(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool read_series(const char* file_name, long& count, double& sum)
{
    std::FILE* file = std::fopen(file_name, "rb");
    if (file == nullptr)
        return false;
    std::vector<char> text;
    char chunk[64 * 1024];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        text.insert(text.end(), chunk, chunk + got);
    std::fclose(file);

    const char* pos = text.data();
    const char* end = pos + text.size();
    for (;;) {
        while (pos != end && is_space(*pos))
            ++pos;
        if (pos == end)
            return true;
        double value = 0.0;
        auto [stop, error] = std::from_chars(pos, end, value);
        if (error != std::errc{})
            return false;
        sum += value;
        ++count;
        pos = stop;
    }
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
