// Stage 4: the bootstrap's draws, each resample's lock count, and the distribution file. The
// resamples run in the calling thread, or, once the bootstrap is long enough, cut into
// contiguous chunks on threads, each drawn from its own place in the draw sequence; the calling
// thread draws too, or keeps the progress line while the others draw.
#include "bootstrap.h"

#include <errno.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "draw_sequence.h"
#include "lock_flags.h"
#include "output_file.h"
#include "progress_line.h"
#include "run_state.h"
#include "thread_count.h"

namespace {

// What the bootstrap fixes before its first draw; the frames' lock flags are lock_bits.
struct bootstrap_frames {
    bool started;
    std::uint32_t count;       // frames to draw from
    std::uint64_t reciprocal;  // 2^64 / count rounded up, modulo 2^64: see frame_of
};
bootstrap_frames frames;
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

#ifdef __GLIBC__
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
#endif

}  // namespace

void start_bootstrap()
{
    // The reader refuses an empty series; should none be read, nothing is drawn.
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

namespace {

#ifdef __GLIBC__
// What disp(first), ..., disp(last - 1) add to their slots, drawn from the place in the
// sequence where resample first starts (draw first * points_in_model), so that resamples split
// among threads get the counts of the loop over disp; adds the draws made to `drawn` as it goes,
// for a progress report. start_bootstrap must have run.
void count_resamples(int first, int last, std::atomic<std::uint64_t>& drawn)
{
    if (frames.count == 0 || state.points_in_model <= 0)
        return;
    draw_sequence draws;
    jump_draws(draws, static_cast<std::uint64_t>(first) * static_cast<std::uint64_t>(state.points_in_model));
    count_range(first, last, draws, drawn);
}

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
