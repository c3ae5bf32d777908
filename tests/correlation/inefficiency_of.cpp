// Prints, to 17 digits, the statistical inefficiency that `ionlock -e` computes for a pair of series
// files at the default references, by each path the program can take: the one this processor
// runs, the AVX2 one (where it has AVX2), then the baseline one. The report prints g to one decimal; against_pymbar.py needs more.
//
// usage: inefficiency_of CC_FILE NO_FILE
#include <cstdio>

#include "inefficiency.h"
#include "lock_flags.h"
#include "run_state.h"
#include "series_reader.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::puts("usage: inefficiency_of CC_FILE NO_FILE");
        return 1;
    }
    zeroing();
    reading(argv[1], cc_column);
    reading(argv[2], no_column);
    pack_lock_flags();
    std::printf("%.17g %.17g %.17g\n", statistical_inefficiency(lock_bits.data(), state.total_points),
                statistical_inefficiency_avx2(lock_bits.data(), state.total_points),
                statistical_inefficiency_baseline(lock_bits.data(), state.total_points));
    return 0;
}
