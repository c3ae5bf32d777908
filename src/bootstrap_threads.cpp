// The bootstrap on threads: the resamples cut into contiguous chunks, each drawn from its own
// place in the draw sequence. The calling thread draws too, or keeps the progress line while the
// others draw.
#include "bootstrap_threads.h"

#include <errno.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "lock_stats.h"
#include "progress_line.h"
#include "thread_count.h"
#include "run_state.h"

namespace {

#ifdef __GLIBC__
// A worker's stack holds a block of draws (8 KB) and little else; glibc's default of 8 MB would
// be address space held for nothing.
constexpr std::size_t thread_stack = std::size_t{64} * 1024;

// The resamples are cut into chunks, several per thread, and each thread takes the next chunk
// not yet taken until none is left: on a machine shared with other work a thread that gets less
// of its CPU then draws fewer chunks instead of holding up the end. The chunks and so the
// counts do not depend on which thread draws which chunk.
constexpr int chunks_per_thread = 8;

struct alignas(64) worker {  // a cache line each: the draw counts are stored as they grow
    pthread_t thread;
    bool started;                      // runs in a thread of its own
    std::atomic<std::uint64_t> drawn;  // draws made so far
};
// One more than threads: the calling thread's own.
worker workers[max_threads + 1];
int workers_in_use;
int chunks;
std::atomic<int> next_chunk;

int first_of_chunk(int chunk)
{
    return static_cast<int>(static_cast<long long>(state.points) * chunk / chunks);
}

std::uint64_t drawn_so_far()
{
    std::uint64_t done = 0;
    for (int i = 0; i < workers_in_use; ++i)
        done += workers[i].drawn.load(std::memory_order_relaxed);
    return done;
}

// Draws chunks until none is left; the calling thread redraws the progress line between them.
void draw_chunks(worker& self, progress_line* progress)
{
    for (int chunk = next_chunk.fetch_add(1, std::memory_order_relaxed); chunk < chunks;
         chunk = next_chunk.fetch_add(1, std::memory_order_relaxed)) {
        count_resamples(first_of_chunk(chunk), first_of_chunk(chunk + 1), self.drawn);
        if (progress != nullptr)
            progress_show(*progress, drawn_so_far());
    }
}

void* draw_in_thread(void* self)
{
    draw_chunks(*static_cast<worker*>(self), nullptr);
    return nullptr;
}

// Waits for a worker's thread, redrawing the progress line while it draws.
void join(worker& other, progress_line& progress)
{
    while (progress.shown) {
        timespec until{};
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_nsec += 100'000'000;
        if (until.tv_nsec >= 1'000'000'000) {
            until.tv_nsec -= 1'000'000'000;
            ++until.tv_sec;
        }
        if (pthread_timedjoin_np(other.thread, nullptr, &until) != ETIMEDOUT)
            return;
        progress_show(progress, drawn_so_far());
    }
    pthread_join(other.thread, nullptr);
}

void draw_on_threads(int threads, progress_line& progress)
{
    start_bootstrap();
    workers_in_use = threads + 1;
    chunks = threads * chunks_per_thread < state.points ? threads * chunks_per_thread : state.points;
    next_chunk.store(0, std::memory_order_relaxed);
    for (int i = 0; i < workers_in_use; ++i)
        workers[i].drawn.store(0, std::memory_order_relaxed);

    // This thread is one of the drawing threads, unless it keeps the progress line; it then
    // sleeps in between, and all the CPUs draw.
    int others = progress.shown ? threads : threads - 1;
    pthread_attr_t attributes;
    pthread_attr_t* small_stack = pthread_attr_init(&attributes) == 0 ? &attributes : nullptr;
    if (small_stack != nullptr)
        pthread_attr_setstacksize(small_stack, thread_stack);
    bool all_started = true;
    for (int i = 0; i < others; ++i) {
        workers[i].started = pthread_create(&workers[i].thread, small_stack, draw_in_thread, &workers[i]) == 0;
        all_started = all_started && workers[i].started;
    }
    if (small_stack != nullptr)
        pthread_attr_destroy(small_stack);
    // A thread that can't be started is no failure of the run: this one draws in its place.
    if (!progress.shown || !all_started)
        draw_chunks(workers[threads], &progress);
    for (int i = 0; i < others; ++i)
        if (workers[i].started)
            join(workers[i], progress);
}
#endif

}  // namespace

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
        progress_show(progress, static_cast<std::uint64_t>(draws / state.points * (resample_no + 1)));
    }
    progress_end(progress);
}
