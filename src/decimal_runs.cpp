// The bytes of 64 at a time are classed by vector comparisons into bit masks; the tokens are
// found in the masks, and each one's digits are gathered by one byte shuffle and combined by
// multiply-adds. A window takes the tokens that start in its first 56 bytes, which end within
// it when they are short decimals, and the next window starts 56 bytes on: the windows are
// classed one after another whatever their tokens hold.
#include "decimal_runs.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <iterator>

#include "decimal_fast_path.h"
#include "kernel_choice.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define IONLOCK_DECIMAL_RUNS 1
#endif

#ifdef IONLOCK_DECIMAL_RUNS

namespace {

constexpr int window_step = 56;
constexpr std::uint64_t step_bytes = (std::uint64_t{1} << window_step) - 1;
// Tokens of at most eight bytes start at least a byte apart: 28 in the bytes of a step.
constexpr int most_per_window = window_step / 2;
static_assert(most_per_window == decimal_run_room, "a run reads a window while it has room for all the window may hold");

// The shuffle that takes the digits of a token of `length` bytes with its point at byte `point`
// (0 where it has none) to bytes 0 to 7, the last digit in byte 7 and zeros before the first;
// bytes 8 to 15 are zeros.
struct shuffle_table {
    alignas(16) std::array<std::array<std::int8_t, 16>, 9 * 8> entry{};

    constexpr shuffle_table()
    {
        for (int length = 1; length <= 8; ++length)
            for (int point = 0; point < 8; ++point) {
                auto& e = entry[static_cast<std::size_t>(length * 8 + point)];
                int digits = point == 0 ? length : length - 1;
                for (int j = 0; j < 16; ++j) {
                    int i = j - (8 - digits);
                    e[static_cast<std::size_t>(j)] =
                        j >= 8 || i < 0 ? std::int8_t{-128} : static_cast<std::int8_t>(point != 0 && i >= point ? i + 1 : i);
                }
            }
    }
};
constexpr shuffle_table shuffles;

struct classes {
    std::uint64_t white;  // isspace: space and \t \n \v \f \r
    std::uint64_t digit;
    std::uint64_t point;
    std::uint64_t newline;
};

namespace narrow {
#define IONLOCK_RUN_TARGET "ssse3,popcnt"
#define IONLOCK_RUN_WIDE 0
#include "decimal_run_kernel.inc"
#undef IONLOCK_RUN_TARGET
#undef IONLOCK_RUN_WIDE
}  // namespace narrow

namespace wide {
#define IONLOCK_RUN_TARGET "avx2,bmi,bmi2,popcnt"
#define IONLOCK_RUN_WIDE 1
#include "decimal_run_kernel.inc"
#undef IONLOCK_RUN_TARGET
#undef IONLOCK_RUN_WIDE
}  // namespace wide

}  // namespace

decimal_run_reader ssse3_run_reader()
{
    // The processor's features may be asked for before the library's own constructor has run.
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt") ? narrow::read_run : nullptr;
}

decimal_run_reader avx2_run_reader()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
                   __builtin_cpu_supports("popcnt")
               ? wide::read_run
               : nullptr;
}

decimal_run_reader chosen_run_reader()
{
    kernel_set set = chosen_kernels();
    if (set >= kernel_set::avx2)
        return avx2_run_reader();
    return set >= kernel_set::ssse3 ? ssse3_run_reader() : nullptr;
}

namespace {

// Chosen once: the reading of a file calls it for every run.
const decimal_run_reader reader = chosen_run_reader();

}  // namespace

bool reads_decimal_runs()
{
    return reader != nullptr;
}

decimal_run read_decimal_run(const char* p, const char* end, int room, const run_tokens& into)
{
    if (reader == nullptr)
        return {p, 0, 0, false};
    return reader(p, end, room, into);
}

#else

bool reads_decimal_runs()
{
    return false;
}

decimal_run read_decimal_run(const char* p, const char*, int, const run_tokens&)
{
    return {p, 0, 0, false};
}

decimal_run_reader ssse3_run_reader()
{
    return nullptr;
}

decimal_run_reader avx2_run_reader()
{
    return nullptr;
}

decimal_run_reader chosen_run_reader()
{
    return nullptr;
}

#endif
