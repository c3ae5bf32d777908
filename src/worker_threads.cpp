// The kept threads wait for the next call on a futex: a call wakes them with one system call
// and each is back at work in microseconds, where starting a thread costs tens of them.
#include "worker_threads.h"

#include <linux/futex.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "thread_count.h"

namespace {

// A thread's stack holds a parse and strtod's work, nothing more. The pool maps each one itself,
// with a guard page below it, so that it can give it back: glibc keeps the stacks it made for
// threads that have ended, as address space, for threads to come.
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
void (*current_work)(void*, int);
void* current_context;
int current_count;
// Which parts have a kept thread. Written by the thread that starts one, read by the caller once
// every kept thread has done with the call.
bool alive[most_workers];
bool failed[most_workers];  // this call's start of the part's thread failed
std::atomic<bool> in_use;
// Each kept thread, and the mapping of its stack, written by the thread that started it.
pthread_t handles[most_workers];
void* stacks[most_workers];
// Set while release_workers ends the kept threads: woken, they leave.
bool leaving;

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
};
start starts[most_workers];

void* keep_working(void* arg);

std::size_t page_size()
{
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Starts the thread of `part` on a stack of its own; false where the stack or the thread can't
// be had.
bool start_thread(int part)
{
    std::size_t guard = page_size();
    void* stack = mmap(nullptr, guard + worker_stack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED)
        return false;
    pthread_attr_t attributes;
    bool made = mprotect(stack, guard, PROT_NONE) == 0 && pthread_attr_init(&attributes) == 0;
    if (made) {
        made = pthread_attr_setstack(&attributes, static_cast<char*>(stack) + guard, worker_stack) == 0 &&
               pthread_create(&handles[part], &attributes, keep_working, &starts[part]) == 0;
        pthread_attr_destroy(&attributes);
    }
    if (!made) {
        munmap(stack, guard + worker_stack);
        return false;
    }
    stacks[part] = stack;
    return true;
}

// Starts the threads of missing[0] to missing[count - 1], one after another from the calling
// thread. Started as a tree, each new thread starting some of the others, they would all be
// running sooner, yet a short call on them ends later: threads started at the same time from
// several CPUs are placed on CPUs at the same time, and more of them are moved between CPUs
// afterwards. A part whose thread can't start is marked failed.
void start_threads(const int* missing, int count, int seen)
{
    for (int k = 0; k < count; ++k) {
        int part = missing[k];
        starts[part] = {part, seen};
        pending.fetch_add(1, std::memory_order_relaxed);
        if (start_thread(part)) {
            alive[part] = true;
        } else {
            pending.fetch_sub(1, std::memory_order_relaxed);
            failed[part] = true;
        }
    }
}

void* keep_working(void* arg)
{
    const start& from = *static_cast<start*>(arg);
    int part = from.part;
    int seen = from.seen;
    for (;;) {
        seen = wait_for_change(generation, seen);
        if (leaving)
            return nullptr;
        if (part < current_count)
            current_work(current_context, part);
        if (pending.fetch_sub(1, std::memory_order_acq_rel) == 1)
            futex_wake(pending, 1);
    }
    return nullptr;
}

void unmap_stack(int part)
{
    munmap(stacks[part], page_size() + worker_stack);
    stacks[part] = nullptr;
}

// A child of fork() has only the thread that forked: the kept ones, and their stacks, are the
// parent's.
void forget_threads()
{
    for (int part = 0; part < most_workers; ++part) {
        if (alive[part])
            unmap_stack(part);
        alive[part] = false;
    }
    in_use.store(false, std::memory_order_relaxed);
}

}  // namespace

void run_on_workers(int count, void* context, void (*call)(void*, int))
{
    if (count <= 0)
        return;
    // One part is the calling thread's alone: the kept threads have nothing to wake for.
    if (count == 1) {
        call(context, 0);
        return;
    }
    auto work = [context, call](int part) { call(context, part); };
    // A call from within a call, or beside one, has its parts done by its own thread.
    bool idle = false;
    if (!in_use.compare_exchange_strong(idle, true, std::memory_order_acquire)) {
        for (int part = 0; part < count; ++part)
            work(part);
        return;
    }
    // Parts past the most threads there may be are done by the calling thread too.
    int on_pool = count < most_workers ? count : most_workers;
    current_work = call;
    current_context = context;
    current_count = on_pool;
    int kept = 0;
    int missing[most_workers];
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
        static const bool forgets_in_child = [] {
#ifdef __GLIBC__
            // Every thread's allocations in one arena: glibc would give each thread that
            // allocates an arena of its own, 64 MiB of address space, which a limit on it
            // (ulimit -v) would then refuse to the frame table.
            mallopt(M_ARENA_MAX, 1);
#endif
            return pthread_atfork(nullptr, nullptr, forget_threads) == 0;
        }();
        static_cast<void>(forgets_in_child);
        // A kept thread outlives the call that starts it: it takes no signal, so that one sent
        // to the process reaches a thread that holds or handles it, as when the run had no other
        // thread (the writing of an output file holds the ending signals in its own thread).
        sigset_t all;
        sigset_t own;
        sigfillset(&all);
        bool masked = pthread_sigmask(SIG_SETMASK, &all, &own) == 0;
        start_threads(missing, missing_count, before);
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

bool release_workers()
{
    bool idle = false;
    if (!in_use.compare_exchange_strong(idle, true, std::memory_order_acquire))
        return false;
    bool any = false;
    for (int part = 1; part < most_workers; ++part)
        any = any || alive[part];
    if (any) {
        leaving = true;
        generation.fetch_add(1, std::memory_order_release);
        futex_wake(generation, INT_MAX);
        for (int part = 1; part < most_workers; ++part) {
            if (!alive[part])
                continue;
            // Joined, a thread no longer runs on its stack.
            pthread_join(handles[part], nullptr);
            unmap_stack(part);
            alive[part] = false;
        }
        leaving = false;
    }
    in_use.store(false, std::memory_order_release);
    return any;
}

int threads_for(long long count, long long least_per_part, int most_threads)
{
    long long threads = usable_threads();
    if (most_threads < threads)
        threads = most_threads;
    if (most_workers < threads)
        threads = most_workers;
    long long parts = least_per_part > 1 ? count / least_per_part : count;
    if (parts < threads)
        threads = parts;
    return threads > 1 ? static_cast<int>(threads) : 1;
}
