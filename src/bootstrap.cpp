// Stage 4: the bootstrap's draws, each resample's lock count, and the distribution file. The
// resamples run in the calling thread, or, once the bootstrap is long enough, cut into
// contiguous chunks by parallel_for on the kept threads, each chunk drawn from its own place in
// the draw sequence; whichever drawing thread finds the progress line due redraws it.
#include "bootstrap.h"

#include <errno.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "draw_sequence.h"
#include "lock_flags.h"
#include "output_file.h"
#include "progress_line.h"
#include "run_state.h"
#include "worker_threads.h"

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

struct alignas(64) draw_count {  // a cache line each: the counts are stored as they grow
    std::atomic<std::uint64_t> drawn{0};
};

// How far the draws of a call of draw_resamples have come: the draws each thread has made, and
// the progress line, redrawn by whichever drawing thread finds it due, one thread at a time.
struct draw_progress {
    explicit draw_progress(progress_line& shown_line) : line(shown_line) {}
    progress_line& line;
    draw_count threads[most_workers];       // by parallel_for's number of the thread
    std::atomic<double> due{0.0};           // the soonest time of the next drawing, progress_clock()
    std::atomic<bool> drawing{false};       // a thread is drawing the line
};

void redraw_if_due(draw_progress& progress)
{
    // The clock and `due` first: they keep the threads off the one flag and the others' counts
    // between two drawings.
    if (!progress.line.shown || progress_clock() < progress.due.load(std::memory_order_relaxed) ||
        progress.drawing.exchange(true, std::memory_order_acquire))
        return;
    std::uint64_t done = 0;
    for (const draw_count& count : progress.threads)
        done += count.drawn.load(std::memory_order_relaxed);
    progress_show(progress.line, done);
    progress.due.store(progress.line.drawn_at + progress_interval, std::memory_order_relaxed);
    progress.drawing.store(false, std::memory_order_release);
}

// The lock counts of resamples first to last - 1, drawn from `draws` on, adding the draws made
// to `drawn` as they are made and, with `progress`, redrawing its line when it is due.
void count_range(int first, int last, draw_sequence& draws, std::atomic<std::uint64_t>& drawn,
                 draw_progress* progress)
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
            if (progress != nullptr)
                redraw_if_due(*progress);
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
    count_range(resample_no, resample_no + 1, serial_draws, drawn, nullptr);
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
// among threads get the counts of the loop over disp. start_bootstrap must have run.
void count_resamples(int first, int last, std::atomic<std::uint64_t>& drawn, draw_progress& progress)
{
    if (frames.count == 0 || state.points_in_model <= 0)
        return;
    draw_sequence draws;
    if (first == 0)
        start_draws(draws);
    else
        jump_draws(draws, static_cast<std::uint64_t>(first) * static_cast<std::uint64_t>(state.points_in_model));
    count_range(first, last, draws, drawn, &progress);
}

// The resamples are cut into chunks, several per thread, and each thread takes the next chunk
// not yet taken until none is left: on a machine shared with other work a thread that gets less
// of its CPU then draws fewer chunks instead of holding up the end. The chunks and so the
// counts do not depend on which thread draws which chunk.
constexpr int chunks_per_thread = 8;
#endif

}  // namespace

void draw_resamples(int threads)
{
    long long draws = state.points > 0 && state.points_in_model > 0
                          ? static_cast<long long>(state.points) * state.points_in_model
                          : 0;
    progress_line line;
    progress_start(line, static_cast<std::uint64_t>(draws));
#ifdef __GLIBC__
    start_bootstrap();
    int most_threads = draws >= threaded_draws ? threads : 1;
    // On one thread, one chunk: each chunk's start in the sequence is a jump to make.
    int chunks = threads_for(state.points, 1, most_threads) > 1 ? chunks_per_thread : 1;
    draw_progress progress{line};
    parallel_for(
        state.points, 1,
        [&progress](long long first, long long last, int thread) {
            count_resamples(static_cast<int>(first), static_cast<int>(last), progress.threads[thread].drawn, progress);
        },
        {chunks, most_threads});
#else
    static_cast<void>(threads);
    for (int resample_no = 0; resample_no < state.points; ++resample_no) {
        disp(resample_no);
        progress_show(line, static_cast<std::uint64_t>(draws / state.points * (resample_no + 1)));
    }
#endif
    progress_end(line);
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
