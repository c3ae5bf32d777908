// Lock statistics: the estimate over the whole trajectory and the bootstrap around it.
#include "lock_stats.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lock_flags.h"
#include "output_file.h"
#include "run_state.h"

namespace {

// The gas constant as the program has always used it, cal/(mol·K), rather than 1.987: kept so
// that results stay comparable with earlier reports.
constexpr double gas_constant = 1.99;

// No case is guarded: 0/n, n/0 and 0/0 go on as IEEE arithmetic gives them, into the
// logarithm and the report, which prints them as inf, -inf and nan.
double lock_ratio(int locked, int total)
{
    return static_cast<double>(locked) / static_cast<double>(total - locked);
}

// What the bootstrap fixes before its first draw. A flag per frame turns each draw's lock test
// into an addition: the test's outcome is a coin toss that no branch predictor learns.
struct bootstrap_frames {
    bool started;
    std::uint32_t count;                // frames to draw from
    std::uint64_t reciprocal;           // 2^64 / count rounded up, modulo 2^64: see frame_of
    unsigned char locked[max_frames];   // 1 where the frame is locked
};
bootstrap_frames frames;

#ifdef __GLIBC__
// rand() is random() on a 128-byte state seeded with 1 until srand is called; random_r on a
// state of its own set up the same way yields the same sequence without rand()'s lock and
// its two extra calls per draw.
random_data draw_source;
std::int32_t draw_table[32];
#endif

// Back to the first value of the never-seeded rand() sequence: the C library's rand() starts
// as if seeded with 1.
void restart_draws()
{
#ifdef __GLIBC__
    draw_source = {};
    initstate_r(1, reinterpret_cast<char*>(draw_table), sizeof draw_table, &draw_source);
#else
    std::srand(1);
#endif
}

__extension__ typedef unsigned __int128 wide;

// r mod count without a division, exact for every 32-bit r and every count from 1 up: Lemire,
// Kaser and Kurz, "Faster remainder by direct computation" (2019).
std::uint32_t frame_of(std::uint32_t r, std::uint64_t reciprocal, std::uint32_t count)
{
    std::uint64_t fraction = reciprocal * r;
    return static_cast<std::uint32_t>((static_cast<wide>(fraction) * count) >> 64);
}

}  // namespace

bool is_locked(const double frame[2])
{
    // A NaN distance or reference fails the comparison, so it never locks a frame. Both
    // comparisons are made, without a branch between them, so that loops over frames vectorize.
    return (frame[0] <= state.cc_ref) & (frame[1] <= state.no_ref);
}

double energy_factor()
{
    return state.temp * -gas_constant;
}

double energy_of(int locked, int total)
{
    return std::log(lock_ratio(locked, total)) * energy_factor();
}

void calc()
{
    int locked = pack_lock_flags();
    std::printf("Ionic lock exists: %4i from %4i ns\n", locked, state.total_points);
    std::printf("Initial trajectory energy: %5.2f ccal/mol\n", energy_of(locked, state.total_points) / 1000);
}

void start_bootstrap()
{
    // The reader refuses an empty series; should none be read, nothing is drawn.
    frames.count = state.total_points > 0 ? static_cast<std::uint32_t>(state.total_points) : 0;
    frames.reciprocal = frames.count > 0 ? UINT64_MAX / frames.count + 1 : 0;
    for (std::uint32_t i = 0; i < frames.count; ++i)
        frames.locked[i] = is_locked(state.dist[i]) ? 1 : 0;
    frames.started = true;
    restart_draws();
}

int next_draw()
{
#ifdef __GLIBC__
    std::int32_t value;
    random_r(&draw_source, &value);
    return value;
#else
    return std::rand();
#endif
}

// The generator is never seeded, so that two runs over the same input give the same report.
void disp(int resample_no)
{
    if (resample_no == 0 || !frames.started)
        start_bootstrap();
    if (frames.count == 0)
        return;
    std::uint64_t reciprocal = frames.reciprocal;
    std::uint32_t count = frames.count;
    int locked = 0;
    for (int k = state.points_in_model; k > 0; --k)
        locked += frames.locked[frame_of(static_cast<std::uint32_t>(next_draw()), reciprocal, count)];
    state.distrib_exists[resample_no] += locked;
}

void print_distr(const char* file_name)
{
    // The counts are gathered first so that the file gets them in one piece or not at all.
    std::string text;
    text.reserve(static_cast<std::size_t>(state.points > 0 ? state.points : 0) * 12);
    for (int i = 0; i < state.points; ++i) {
        char line[16];
        int length = std::snprintf(line, sizeof line, "%i\n", state.distrib_exists[i]);
        text.append(line, static_cast<std::size_t>(length));
    }
    // The report so far goes out first: a distribution file that is the report's own stream,
    // /dev/stdout on a pipe, then follows the lines that announce it.
    std::fflush(stdout);
    if (!write_whole_file(file_name, text.data(), text.size())) {
        // Going on would end the report as a success while the file asked for is lost.
        std::printf("File '%s' can't be written\nExiting\n", file_name);
        std::exit(1);
    }
}

energy_spread resampled_energy()
{
    int n = state.points_in_model;
    double log_sum = 0.0;
    for (int i = 0; i < state.points; ++i)
        log_sum += std::log(lock_ratio(state.distrib_exists[i], n));
    double mean = ((-gas_constant * state.temp) * log_sum) / static_cast<double>(state.points);

    double squares = 0.0;
    for (int i = 0; i < state.points; ++i)
        squares += std::pow(energy_of(state.distrib_exists[i], n) - mean, 2);
    // Subtracting in double gives the integer difference exactly, and can't overflow at INT_MIN.
    double sd = std::sqrt(squares / (static_cast<double>(state.points) - 1.0));
    return {mean, sd};
}

void analyze()
{
    energy_spread spread = resampled_energy();
    std::printf("Energy: %5.2f +- %4.2f ccal/mol\n", spread.mean / 1000, spread.sd / 1000);
}
