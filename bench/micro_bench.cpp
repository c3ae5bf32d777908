// Micro-benchmarks of the loops a run spends its time in: parsing a series (bytes per second),
// the bootstrap's draws (draws per second, whose inverse is the time per draw) and the lag sums
// of -e, by the popcounts it could use (lag sums per second), and the one pass of -k over the
// packed flags (time per pass).
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "bootstrap.h"
#include "inefficiency.h"
#include "lock_flags.h"
#include "lock_kinetics.h"
#include "run_state.h"
#include "flag_sink.h"
#include "plain_series.h"

namespace {

// The most values a series file holds, written as the series files are, with %.3f.
std::string series_text()
{
    std::string text;
    char value[32];
    unsigned seed = 12345;
    for (int i = 0; i < max_series_values; ++i) {
        seed = seed * 1103515245u + 12345u;
        std::snprintf(value, sizeof value, "%.3f\n", 2.0 + (seed >> 8) % 12000 / 1000.0);
        text += value;
    }
    return text;
}

void parse(benchmark::State& bench)
{
    std::string text = series_text();
    int values = 0;
    flag_sink sink(cc_column);
    for (auto _ : bench) {
        series_parse parse;
        parse.sink = &sink;
        benchmark::DoNotOptimize(parse_series(parse, text.c_str(), text.size(), true));
        values = parse.count;
    }
    bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations()) * static_cast<int64_t>(text.size()));
    bench.SetItemsProcessed(static_cast<int64_t>(bench.iterations()) * values);
}
BENCHMARK(parse);

void draws(benchmark::State& bench)
{
    zeroing();
    state.cc_ref = 5.0;
    state.no_ref = 9.0;
    set_flag_references(state.cc_ref, state.no_ref);
    std::string text = series_text();
    for (int column : {cc_column, no_column}) {
        flag_sink sink(column);
        series_parse parse;
        parse.sink = &sink;
        parse_series(parse, text.c_str(), text.size(), true);
        state.total_points = parse.count;
    }
    state.points_in_model = 1000000;
    pack_lock_flags();
    start_bootstrap();
    for (auto _ : bench) {
        state.distrib_exists[1] = 0;
        disp(1);
        benchmark::DoNotOptimize(state.distrib_exists[1]);
    }
    bench.SetItemsProcessed(static_cast<int64_t>(bench.iterations()) * state.points_in_model);
}
BENCHMARK(draws);

// The worst case of -e: 50000 frames, the first half locked. C_t stays positive up to lag 16666,
// so each pass sums the locked pairs at 16666 lags over up to 782 words.
constexpr int worst_frames = 50000;
constexpr int worst_lags = 16666;
std::uint64_t worst_bits[(worst_frames + 63) / 64];

void set_worst_bits()
{
    for (int i = 0; i < worst_frames / 2; ++i)
        worst_bits[i / 64] |= std::uint64_t{1} << (i % 64);
}

// The plain loop, one word and one std::popcount at a time. On the baseline x86-64 g++ makes
// std::popcount a call of libgcc's __popcountdi2; with the popcnt target, one instruction.
template <class popcount>
std::int64_t plain_lag_sums(popcount count)
{
    constexpr int words = (worst_frames + 63) / 64;
    std::int64_t total = 0;
    for (int t = 1; t <= worst_lags; ++t) {
        int q = t / 64, r = t % 64;
        for (int w = 0; w + q < words; ++w) {
            std::uint64_t next = w + q + 1 < words ? worst_bits[w + q + 1] : 0;
            total += count(worst_bits[w] & ((worst_bits[w + q] >> r) | ((next << 1) << (63 - r))));
        }
    }
    return total;
}

std::int64_t lag_sums_libgcc()
{
    return plain_lag_sums([](std::uint64_t x) { return std::popcount(x); });
}

#if defined(__x86_64__)
[[gnu::target("popcnt")]] std::int64_t lag_sums_popcnt()
{
    return plain_lag_sums([](std::uint64_t x) { return __builtin_popcountll(x); });
}
#endif

void lag_sums(benchmark::State& bench, std::int64_t (*sums)())
{
    set_worst_bits();
    for (auto _ : bench)
        benchmark::DoNotOptimize(sums());
    bench.SetItemsProcessed(static_cast<int64_t>(bench.iterations()) * worst_lags);
}
BENCHMARK_CAPTURE(lag_sums, std_popcount_baseline, lag_sums_libgcc);
#if defined(__x86_64__)
BENCHMARK_CAPTURE(lag_sums, popcnt_instruction, lag_sums_popcnt);
#endif

// What the program runs: the bytewise counts in vectors of two words on the baseline, of four
// with AVX2, and AVX-512's popcount of eight words where the processor has it.
void inefficiency(benchmark::State& bench, double (*of)(const std::uint64_t*, int))
{
    set_worst_bits();
    for (auto _ : bench)
        benchmark::DoNotOptimize(of(worst_bits, worst_frames));
    bench.SetItemsProcessed(static_cast<int64_t>(bench.iterations()) * worst_lags);
}
BENCHMARK_CAPTURE(inefficiency, baseline_two_words, statistical_inefficiency_baseline);
BENCHMARK_CAPTURE(inefficiency, avx2_four_words, statistical_inefficiency_avx2);
BENCHMARK_CAPTURE(inefficiency, this_processor, statistical_inefficiency);

// The flags of the example trajectory under the default references, as a default run packs them.
int pack_example()
{
    zeroing();
    set_flag_references(state.cc_ref, state.no_ref);
    for (int column : {cc_column, no_column}) {
        std::ifstream file(std::string(IONLOCK_EXAMPLES) + (column == cc_column ? "/cc.dat" : "/no.dat"));
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        flag_sink sink(column);
        series_parse parse;
        parse.sink = &sink;
        parse_series(parse, text.c_str(), text.size(), true);
        state.total_points = parse.count;
    }
    pack_lock_flags();
    return state.total_points;
}

void kinetics_pass(benchmark::State& bench, const std::uint64_t* bits, int frames)
{
    kinetic_counts counts;
    for (auto _ : bench) {
        counts = count_kinetics(bits, 0, frames);
        benchmark::DoNotOptimize(counts);
    }
    bench.counters["frames"] = frames;
    bench.counters["switches"] = counts.formations + counts.breaks;
}

void kinetics_example(benchmark::State& bench)
{
    int frames = pack_example();
    kinetics_pass(bench, lock_bits.data(), frames);
}
BENCHMARK(kinetics_example);

// The most switches 50000 frames can hold: every frame is one.
void kinetics_alternating(benchmark::State& bench)
{
    static std::uint64_t alternating[(worst_frames + 63) / 64];
    for (std::uint64_t& word : alternating)
        word = 0x5555555555555555;
    kinetics_pass(bench, alternating, worst_frames);
}
BENCHMARK(kinetics_alternating);

}  // namespace

BENCHMARK_MAIN();
