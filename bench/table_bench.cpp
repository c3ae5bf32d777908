// The cost of a number read from a table against one read from a plain file: the same text,
// 500000 lines of a time and a distance in nm as gmx distance writes them, parsed as a table
// (a time and a distance per frame, kept as the lock flag a run keeps) and, without its header, as a plain series of 10^6
// values. Numbers per second, side by side.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "flag_sink.h"
#include "frame_table.h"
#include "plain_series.h"
#include "run_state.h"
#include "series_table.h"

namespace {

constexpr int lines = 500000;

const std::string& data_lines()
{
    static const std::string text = [] {
        std::string made;
        char line[64];
        unsigned seed = 12345;
        for (int i = 0; i < lines; ++i) {
            seed = seed * 1103515245u + 12345u;
            std::snprintf(line, sizeof line, "%12.3f%12.4f\n", i * 0.2, 0.25 + (seed >> 8) % 3500 / 10000.0);
            made += line;
        }
        return made;
    }();
    return text;
}

void table(benchmark::State& bench)
{
    std::string text = "@    xaxis  label \"Time (ps)\"\n@    yaxis  label \"Distance (nm)\"\n" + data_lines();
    reserve_frames(lines);
    flag_sink sink(no_column);
    for (auto _ : bench) {
        table_parse parse;
        parse.sink = &sink;
        benchmark::DoNotOptimize(parse_table(parse, text.c_str(), text.size(), true));
        if (parse.count != lines)
            bench.SkipWithError("the table was not read whole");
    }
    bench.SetItemsProcessed(static_cast<int64_t>(bench.iterations()) * 2 * lines);
}
BENCHMARK(table)->Unit(benchmark::kMillisecond);

void plain(benchmark::State& bench)
{
    const std::string& text = data_lines();
    reserve_frames(2 * lines);
    flag_sink sink(no_column);
    for (auto _ : bench) {
        series_parse parse;
        parse.sink = &sink;
        benchmark::DoNotOptimize(parse_series(parse, text.c_str(), text.size(), true));
        if (parse.count != 2 * lines)
            bench.SkipWithError("the series was not read whole");
    }
    bench.SetItemsProcessed(static_cast<int64_t>(bench.iterations()) * 2 * lines);
}
BENCHMARK(plain)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
