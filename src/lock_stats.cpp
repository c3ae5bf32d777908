// Lock statistics: the estimate over the whole trajectory and the bootstrap around it.
#include "lock_stats.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "draw_sequence.h"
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

// What the bootstrap fixes before its first draw; the frames' lock flags are lock_bits.
struct bootstrap_frames {
    bool started;
    std::uint32_t count;       // frames to draw from
    std::uint64_t reciprocal;  // 2^64 / count rounded up, modulo 2^64: see frame_of
};
bootstrap_frames frames;
// Set where estimate_trajectory() has packed the flags that the next bootstrap draws from:
// nothing changes the frames or the references between stage 3 and stage 4, and packing 10^6
// frames again would cost more than the default run's draws.
bool flags_from_estimate;

#ifdef __GLIBC__
// Where disp goes on from: the sequence of glibc's never-seeded rand(), computed in blocks
// rather than called for value by value.
draw_sequence serial_draws;
#endif

__extension__ typedef unsigned __int128 wide;

// r mod count without a division, exact for every 32-bit r and every count from 1 up: Lemire,
// Kaser and Kurz, "Faster remainder by direct computation" (2019).
std::uint32_t frame_of(std::uint32_t r, std::uint64_t reciprocal, std::uint32_t count)
{
    std::uint64_t fraction = reciprocal * r;
    return static_cast<std::uint32_t>((static_cast<wide>(fraction) * count) >> 64);
}

}  // namespace

double energy_factor()
{
    return state.temp * -gas_constant;
}

double energy_of(int locked, int total)
{
    return std::log(lock_ratio(locked, total)) * energy_factor();
}

trajectory_results results;

namespace {

bool has_error(const range_estimate& e)
{
    return e.verdict == error_verdict::given || e.verdict == error_verdict::cautioned;
}

double halves_apart(const range_estimate& first, const range_estimate& second)
{
    if (!has_error(first) || !has_error(second))
        return NAN;
    return std::fabs(first.energy - second.energy) / std::sqrt(first.error * first.error + second.error * second.error);
}

}  // namespace

void estimate_trajectory(bool with_error, bool with_kinetics)
{
    pack_lock_flags();
    flags_from_estimate = true;
    const std::uint64_t* bits = lock_bits.data();
    results = {};
    results.halves_apart = NAN;
    results.with_error = with_error;
    results.with_kinetics = with_kinetics;
    results.time_step = state.time_step;
    results.time_unit = state.time_unit.c_str();
    if (with_kinetics)
        for (const frame_range& range : kept_series)
            add_kinetics(results.kinetics, count_kinetics(bits, range.first, range.count));
    bool replicas = !state.series.empty();
    if (!replicas) {
        if (!with_error) {
            results.whole = estimate_range(bits, {0, kept_frames}, false);
            return;
        }
        // The halves side by side with the whole, though only a whole with an error keeps them.
        int half = kept_frames / 2;
        const frame_range ranges[] = {{0, kept_frames}, {0, half}, {half, kept_frames - half}};
        range_estimate found[3];
        estimate_ranges(bits, ranges, 3, true, found);
        results.whole = found[0];
        if (has_error(results.whole)) {
            results.halves[0] = found[1];
            results.halves[1] = found[2];
            results.halves_apart = halves_apart(results.halves[0], results.halves[1]);
        }
        return;
    }
    // A g over replicas joined end to end would correlate frames of different runs.
    results.whole = estimate_range(bits, {0, kept_frames}, false);
    results.replicas.resize(kept_series.size());
    estimate_ranges(bits, kept_series.data(), static_cast<int>(kept_series.size()), with_error, results.replicas.data());
    results.spread = replica_spread_error(results.replicas, results.whole.energy, energy_factor());
    if (with_error) {
        results.combined = replica_combined_error(results.replicas, energy_factor());
        results.test = test_replicas(results.replicas);
    }
}

namespace {

void print_replica_table()
{
    std::printf("Replica   Frames   Locked   Energy%s\n", results.with_error ? "    Error         g" : "");
    int number = 0;
    for (const range_estimate& r : results.replicas) {
        std::printf("%7i  %7i  %7i   %6.2f", ++number, r.frames, r.locked, r.energy / 1000);
        if (results.with_error) {
            bool error = r.verdict == error_verdict::given || r.verdict == error_verdict::cautioned;
            if (error)
                std::printf("   %6.2f", r.error / 1000);
            else
                std::printf("   %6s", "-");
            if (std::isfinite(r.g))
                std::printf("%10.1f", r.g);
            else
                std::printf("%10s", "-");
        }
        std::putchar('\n');
    }
}

void print_spread_error()
{
    const spread_error& e = results.spread;
    if (e.undefined != nullptr) {
        std::printf("Replica error: not defined (%s)\n", e.undefined);
        return;
    }
    std::printf("Replica error: +- %.2f ccal/mol from %i replicas; 95 %% interval %.2f to %.2f\n", e.sigma / 1000,
                static_cast<int>(results.replicas.size()), e.low / 1000, e.high / 1000);
}

}  // namespace

void calc()
{
    bool replicas = !state.series.empty();
    if (replicas)
        print_replica_table();
    std::printf("Ionic lock exists: %4i from %4i ns\n", results.whole.locked, results.whole.frames);
    std::printf("Initial trajectory energy: %5.2f ccal/mol\n", results.whole.energy / 1000);
    if (replicas)
        print_spread_error();
}

void kinetics_report()
{
    print_kinetics(stdout, results.kinetics, results.time_step, results.time_unit);
}

void start_bootstrap()
{
    // The reader refuses an empty series; should none be read, nothing is drawn.
    if (!flags_from_estimate)
        pack_lock_flags();
    flags_from_estimate = false;
    frames.count = static_cast<std::uint32_t>(kept_frames);
    frames.reciprocal = frames.count > 0 ? UINT64_MAX / frames.count + 1 : 0;
    frames.started = true;
#ifdef __GLIBC__
    start_draws(serial_draws);
#else
    // Back to the first value of the never-seeded rand(): the C library's rand() starts as if
    // seeded with 1.
    std::srand(1);
#endif
}

#ifdef __GLIBC__
namespace {

// Draws between two reports of the progress made: a fraction of a millisecond.
constexpr long long report_draws = 1 << 16;

// The lock counts of resamples first to last - 1, drawn from `draws` on.
void count_range(int first, int last, draw_sequence& draws, std::atomic<std::uint64_t>& drawn)
{
    std::uint64_t reciprocal = frames.reciprocal;
    std::uint32_t count = frames.count;
    const std::uint64_t* bits = lock_bits.data();
    for (int resample_no = first; resample_no < last; ++resample_no) {
        int locked = 0;
        for (long long left = state.points_in_model; left > 0; left -= report_draws) {
            long long part = left < report_draws ? left : report_draws;
            for_each_draw(draws, part, [reciprocal, count, bits, &locked](std::uint32_t value) {
                locked += frame_locked(bits, frame_of(value, reciprocal, count));
            });
            // Only this thread writes the count: a plain store, no locked addition.
            drawn.store(drawn.load(std::memory_order_relaxed) + static_cast<std::uint64_t>(part),
                        std::memory_order_relaxed);
        }
        state.distrib_exists[resample_no] += locked;
    }
}

}  // namespace

void count_resamples(int first, int last, std::atomic<std::uint64_t>& drawn)
{
    if (frames.count == 0 || state.points_in_model <= 0)
        return;
    draw_sequence draws;
    jump_draws(draws, static_cast<std::uint64_t>(first) * static_cast<std::uint64_t>(state.points_in_model));
    count_range(first, last, draws, drawn);
}
#endif

// The generator is never seeded, so that two runs over the same input give the same report.
void disp(int resample_no)
{
    if (resample_no == 0 || !frames.started)
        start_bootstrap();
    if (frames.count == 0)
        return;
#ifdef __GLIBC__
    std::atomic<std::uint64_t> drawn{0};
    count_range(resample_no, resample_no + 1, serial_draws, drawn);
#else
    int locked = 0;
    for (int k = state.points_in_model; k > 0; --k)
        locked += frame_locked(frame_of(static_cast<std::uint32_t>(std::rand()), frames.reciprocal, frames.count));
    state.distrib_exists[resample_no] += locked;
#endif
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
        std::printf("File '%s' can't be written: %s\nExiting\n", file_name, std::strerror(errno));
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
    results.bootstrap = spread;
    std::printf("Energy: %5.2f +- %4.2f ccal/mol\n", spread.mean / 1000, spread.sd / 1000);
}
