// Micro-benchmarks of the two loops a run spends its time in: parsing a series (bytes per
// second) and the bootstrap's draws (draws per second, whose inverse is the time per draw).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "lock_stats.h"
#include "run_state.h"
#include "series_reader.h"

namespace {

// A full frame table's worth of values written as the series files are, with %.3f.
std::string series_text()
{
    std::string text;
    char value[32];
    unsigned seed = 12345;
    for (int i = 0; i < max_frames; ++i) {
        seed = seed * 1103515245u + 12345u;
        std::snprintf(value, sizeof value, "%.3f\n", 2.0 + (seed >> 8) % 12000 / 1000.0);
        text += value;
    }
    return text;
}

void parse(benchmark::State& bench)
{
    std::string text = series_text();
    for (auto _ : bench) {
        series_parse parse;
        benchmark::DoNotOptimize(parse_series(parse, text.c_str(), text.size(), true));
    }
    bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(parse);

void draws(benchmark::State& bench)
{
    zeroing();
    std::string text = series_text();
    series_parse parse;
    parse_series(parse, text.c_str(), text.size(), true);
    parse.column = 1;
    parse.count = 0;
    parse_series(parse, text.c_str(), text.size(), true);
    state.total_points = parse.count;
    state.cc_ref = 5.0;
    state.no_ref = 9.0;
    state.points_in_model = 1000000;
    start_bootstrap();
    for (auto _ : bench) {
        state.distrib_exists[1] = 0;
        disp(1);
        benchmark::DoNotOptimize(state.distrib_exists[1]);
    }
    bench.SetItemsProcessed(static_cast<int64_t>(bench.iterations()) * state.points_in_model);
}
BENCHMARK(draws);

}  // namespace

BENCHMARK_MAIN();
