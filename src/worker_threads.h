// Threads kept for work that is cut in parts: started when first needed, then parked between
// calls, so that each of the phases of reading a large file costs a wake-up, not thread starts.
// The one way the program runs work on threads. It must not hold memory that a run on one thread
// would need: the threads' stacks are given back when memory runs short.
#pragma once

#include <atomic>
#include <type_traits>

// The most parts a call may have.
inline constexpr int most_workers = 64;

// Runs call(context, k) for every k from 0 to count - 1 at once and returns when all are done:
// part 0 in the calling thread, the others on kept threads, which take no signal; threads not yet
// kept are started by the calling thread, one after another. A part past the first most_workers
// is done in the calling thread after part 0; a part whose thread can't be started (no memory
// for its stack, a limit on threads), once the other parts are done. A call made while another
// runs, from its work or from another thread, does all its parts in its own thread.
void run_on_workers(int count, void* context, void (*call)(void* context, int part));

// The same for any callable work(part).
template <class work_type>
void on_workers(int count, work_type&& work)
{
    auto call = [&work](int part) { work(part); };
    run_on_workers(count, &call, [](void* context, int part) { (*static_cast<decltype(call)*>(context))(part); });
}

// Ends the kept threads and gives back their stacks, for memory that the run needs more: true
// where it gave back any. It gives back nothing from within a call, or beside one; the next call
// starts threads again where it can.
bool release_workers();

// The one rule for how many threads work on `count` items when none should take fewer than
// `least_per_part` of them: the threads the run may use (usable_threads()), at most
// most_workers and `most_threads`, and one at least.
int threads_for(long long count, long long least_per_part, int most_threads = most_workers);

struct parallel_options {
    // Parts for each thread, taken one at a time: a thread that starts later, or gets less of its
    // CPU, takes fewer of them.
    int parts_per_thread = 1;
    // Fewer threads than the rule gives, where the caller has buffers for no more.
    int most_threads = most_workers;
};

// Cuts items [0, count) into contiguous parts of at least least_per_part items each (one part
// where count is less), parts_per_thread of them for each of threads_for's threads, and runs
// work(begin, end) or work(begin, end, thread) on every part, on the kept threads and the
// calling one, returning once all are done. `thread` is below threads_for(count,
// least_per_part, options.most_threads), and no two parts that run at once have the same: a
// slot for a buffer of its own. Which thread takes which part is not fixed; the parts are.
template <class work_type>
void parallel_for(long long count, long long least_per_part, work_type&& work, parallel_options options = {})
{
    if (count <= 0)
        return;
    int threads = threads_for(count, least_per_part, options.most_threads);
    long long most_cuts = least_per_part > 1 ? count / least_per_part : count;
    long long wanted = static_cast<long long>(threads) * (options.parts_per_thread > 1 ? options.parts_per_thread : 1);
    long long parts = wanted < most_cuts ? wanted : most_cuts;
    if (parts < 1)
        parts = 1;
    std::atomic<long long> next{0};
    on_workers(threads, [&](int thread) {
        for (long long k; (k = next.fetch_add(1, std::memory_order_relaxed)) < parts;) {
            long long begin = count * k / parts;
            long long end = count * (k + 1) / parts;
            if constexpr (std::is_invocable_v<work_type&, long long, long long, int>)
                work(begin, end, thread);
            else
                work(begin, end);
        }
    });
}
