// The bootstrap on threads: contiguous ranges of resamples, each drawn from its own place in
// the draw sequence; the calling thread keeps the progress line while the others draw.
#include "bootstrap_threads.h"

#include <errno.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "lock_stats.h"
#include "progress_line.h"
#include "run_state.h"

namespace {

#ifdef __GLIBC__
// A worker's stack holds two blocks of draws (16 KB) and little else; glibc's default of 8 MB
// would be address space held for nothing.
constexpr std::size_t thread_stack = std::size_t{128} * 1024;

struct alignas(64) range {  // a cache line each: the draw counts are stored as they grow
    int first;                       // first resample of the range
    int last;                        // one past its last
    pthread_t thread;
    bool started;                    // drawn by a thread of its own
    std::atomic<std::uint64_t> drawn;  // draws made so far
};
range ranges[max_threads];

void* draw_range(void* arg)
{
    range& part = *static_cast<range*>(arg);
    count_resamples(part.first, part.last, part.drawn);
    return nullptr;
}

std::uint64_t drawn_in(int parts)
{
    std::uint64_t done = 0;
    for (int i = 0; i < parts; ++i)
        done += ranges[i].drawn.load(std::memory_order_relaxed);
    return done;
}

// Waits for the thread of a range, redrawing the progress line while it draws.
void join(range& part, progress_line& progress, int parts)
{
    while (progress.shown) {
        timespec until{};
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_nsec += 100'000'000;
        if (until.tv_nsec >= 1'000'000'000) {
            until.tv_nsec -= 1'000'000'000;
            ++until.tv_sec;
        }
        if (pthread_timedjoin_np(part.thread, nullptr, &until) != ETIMEDOUT)
            return;
        progress_show(progress, drawn_in(parts));
    }
    pthread_join(part.thread, nullptr);
}

void draw_on_threads(int threads, progress_line& progress)
{
    start_bootstrap();
    pthread_attr_t attributes;
    bool attributes_set = pthread_attr_init(&attributes) == 0;
    if (attributes_set)
        pthread_attr_setstacksize(&attributes, thread_stack);
    for (int i = 0; i < threads; ++i) {
        range& part = ranges[i];
        part.first = static_cast<int>(static_cast<long long>(state.points) * i / threads);
        part.last = static_cast<int>(static_cast<long long>(state.points) * (i + 1) / threads);
        part.drawn.store(0, std::memory_order_relaxed);
        // A thread that can't be started is no failure of the run: its range is drawn here.
        part.started = pthread_create(&part.thread, attributes_set ? &attributes : nullptr, draw_range, &part) == 0;
    }
    if (attributes_set)
        pthread_attr_destroy(&attributes);
    for (int i = 0; i < threads; ++i) {
        if (!ranges[i].started) {
            count_resamples(ranges[i].first, ranges[i].last, ranges[i].drawn);
            progress_show(progress, drawn_in(threads));
        }
    }
    for (int i = 0; i < threads; ++i)
        if (ranges[i].started)
            join(ranges[i], progress, threads);
}
#endif

int affinity_cpus()
{
#ifdef __GLIBC__
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 0)
        return CPU_COUNT(&cpus);
#endif
    return 1;
}

}  // namespace

int bootstrap_threads()
{
    const char* setting = std::getenv("IONLOCK_THREADS");
    if (setting == nullptr || *setting == '\0')
        return affinity_cpus();
    // Digits only: strtol alone would also take blanks and a sign in front.
    char* end = nullptr;
    errno = 0;
    long threads = std::strtol(setting, &end, 10);
    bool digits = *setting >= '0' && *setting <= '9' && *end == '\0';
    if (digits && errno == 0 && threads >= 1 && threads <= max_threads)
        return static_cast<int>(threads);
    std::printf("Value of IONLOCK_THREADS '%s' isn't a number of threads from 1 to %i\nExiting\n", setting,
                max_threads);
    return 0;
}

void draw_resamples(int threads)
{
    long long draws = state.points > 0 && state.points_in_model > 0
                          ? static_cast<long long>(state.points) * state.points_in_model
                          : 0;
    progress_line progress;
    progress_start(progress, static_cast<std::uint64_t>(draws));
    if (threads > state.points)
        threads = state.points;
#ifdef __GLIBC__
    // With the progress line on, even one thread draws apart, so that this one keeps the line.
    if (draws >= threaded_draws && (threads > 1 || progress.shown)) {
        draw_on_threads(threads, progress);
        progress_end(progress);
        return;
    }
#endif
    for (int resample_no = 0; resample_no < state.points; ++resample_no) {
        disp(resample_no);
        progress_show(progress, static_cast<std::uint64_t>(resample_no + 1) * static_cast<std::uint64_t>(draws / state.points));
    }
    progress_end(progress);
}
