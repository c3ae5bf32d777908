// The kept threads wait for the next call on a futex: a call wakes them with one system call
// and each is back at work in microseconds, where starting a thread costs tens of them.
#include "worker_threads.h"

#include <linux/futex.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>

namespace {

// A thread's stack holds a parse and strtod's work, nothing more.
constexpr std::size_t worker_stack = std::size_t{256} * 1024;
static_assert(std::atomic<int>::is_always_lock_free && sizeof(std::atomic<int>) == sizeof(int),
              "a futex word is a plain int");

// Incremented by every call; the threads wait on it.
std::atomic<int> generation;
// The kept threads that have not yet done with the current call; the caller waits on it. Every
// kept thread counts, with a part or without, so that none can still be looking at a call
// when the next one is set up.
std::atomic<int> pending;
// The current call, written before `generation` moves on.
void (*current_work)(int);
int current_count;
// Which parts have a kept thread. Written by the thread that starts one, read by the caller once
// every kept thread has done with the call.
bool alive[most_workers];
bool failed[most_workers];  // this call's start of the part's thread failed
std::atomic<bool> in_use;

// The parts whose threads a call starts, and the attributes of the threads.
int missing[most_workers];
pthread_attr_t attributes;
bool sized;

void futex_wait(std::atomic<int>& word, int value)
{
    syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
}

void futex_wake(std::atomic<int>& word, int count)
{
    syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

// Waits until `word` holds something other than `value`, and returns that. Looking for a while
// before sleeping gains nothing measurable: the phases of a file's reading are far apart enough.
int wait_for_change(std::atomic<int>& word, int value)
{
    int now;
    while ((now = word.load(std::memory_order_acquire)) == value)
        futex_wait(word, value);
    return now;
}

struct start {
    int part;
    int seen;  // the generation before the call that started the thread
    int from;  // the threads it starts in its turn: those of missing[from] to missing[to - 1]
    int to;
};
start starts[most_workers];

void* keep_working(void* arg);

// From this many threads to start on, they are started as a tree; fewer start as soon one after
// another (measured: 14 threads for a 10^6-frame file started 0.1-0.3 ms sooner as a tree, and
// the 7 of -e on 50000 frames 0.2 ms later).
constexpr int tree_from = 8;

// Starts the threads of missing[from] to missing[to - 1]: where they are many, as a tree, the
// first of each half started here and starting the rest of its half, so that n threads are
// running after about log2(n) starts one after another rather than n. A part whose thread can't
// start is marked failed; the starts of the rest of its half are made here in its place.
void start_threads(int from, int to, int seen)
{
    const bool tree = to - from >= tree_from;
    while (from < to) {
        int middle = tree ? from + 1 + (to - from - 1) / 2 : from + 1;
        int part = missing[from];
        starts[part] = {part, seen, from + 1, middle};
        pending.fetch_add(1, std::memory_order_relaxed);
        pthread_t thread;
        if (pthread_create(&thread, sized ? &attributes : nullptr, keep_working, &starts[part]) == 0) {
            pthread_detach(thread);
            alive[part] = true;
        } else {
            pending.fetch_sub(1, std::memory_order_relaxed);
            failed[part] = true;
            start_threads(from + 1, middle, seen);
        }
        from = middle;
    }
}

void* keep_working(void* arg)
{
    const start& from = *static_cast<start*>(arg);
    int part = from.part;
    int seen = from.seen;
    start_threads(from.from, from.to, seen);
    for (;;) {
        seen = wait_for_change(generation, seen);
        if (part < current_count)
            current_work(part);
        if (pending.fetch_sub(1, std::memory_order_acq_rel) == 1)
            futex_wake(pending, 1);
    }
    return nullptr;
}

// A child of fork() has only the thread that forked: the kept ones are the parent's.
void forget_threads()
{
    for (bool& a : alive)
        a = false;
    in_use.store(false, std::memory_order_relaxed);
}

}  // namespace

void on_workers(int count, void (*work)(int part))
{
    if (count <= 0)
        return;
    // A call from within a call, or beside one, has its parts done by its own thread.
    bool idle = false;
    if (!in_use.compare_exchange_strong(idle, true, std::memory_order_acquire)) {
        for (int part = 0; part < count; ++part)
            work(part);
        return;
    }
    // Parts past the most threads there may be are done by the calling thread too.
    int on_pool = count < most_workers ? count : most_workers;
    current_work = work;
    current_count = on_pool;
    int kept = 0;
    int missing_count = 0;
    for (int part = 1; part < most_workers; ++part) {
        kept += alive[part];
        failed[part] = false;
        if (!alive[part] && part < on_pool)
            missing[missing_count++] = part;
    }
    pending.store(kept, std::memory_order_relaxed);
    int before = generation.load(std::memory_order_relaxed);
    generation.store(before + 1, std::memory_order_release);
    if (kept > 0)
        futex_wake(generation, INT_MAX);

    // Threads for the parts without one; each takes this call as its first.
    if (missing_count > 0) {
        static const bool forgets_in_child = pthread_atfork(nullptr, nullptr, forget_threads) == 0;
        static_cast<void>(forgets_in_child);
        static const bool attributes_made = [] {
            sized = pthread_attr_init(&attributes) == 0;
            if (sized)
                pthread_attr_setstacksize(&attributes, worker_stack);
            return true;
        }();
        static_cast<void>(attributes_made);
        // A kept thread outlives the call that starts it: it takes no signal, so that one sent
        // to the process reaches a thread that holds or handles it, as when the run had no other
        // thread (the writing of an output file holds the ending signals in its own thread).
        // The threads it starts in their turn have its mask.
        sigset_t all;
        sigset_t own;
        sigfillset(&all);
        bool masked = pthread_sigmask(SIG_SETMASK, &all, &own) == 0;
        start_threads(0, missing_count, before);
        if (masked)
            pthread_sigmask(SIG_SETMASK, &own, nullptr);
    }
    work(0);
    for (int part = on_pool; part < count; ++part)
        work(part);
    int left;
    while ((left = pending.load(std::memory_order_acquire)) != 0)
        wait_for_change(pending, left);
    // What no thread did: the parts whose threads couldn't start, known once all starts are made.
    for (int part = 1; part < on_pool; ++part)
        if (failed[part])
            work(part);
    in_use.store(false, std::memory_order_release);
}
