// The drawing floor: makes N std::rand() calls, nothing more, and prints their sum so that none
// is left out.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: rand_floor N\n");
        return 1;
    }
    long long calls = std::strtoll(argv[1], nullptr, 10);
    unsigned long long sum = 0;
    for (long long i = 0; i < calls; ++i)
        sum += static_cast<unsigned long long>(std::rand());
    std::printf("%lld calls, sum %llu\n", calls, sum);
    return 0;
}
