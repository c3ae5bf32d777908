// The kept threads: every part of every call done once, whatever the counts of calls before,
// and in a child of fork(), which has none of the parent's threads; their stacks given back;
// parallel_for's parts and the rule for how many threads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "worker_threads.h"

namespace {

// Room for calls of more parts than there may be threads.
constexpr int most_parts_asked = most_workers + 8;
std::atomic<int> runs[most_parts_asked];

void count_run(int part)
{
    runs[part].fetch_add(1, std::memory_order_relaxed);
}

// Calls on_workers with `count` parts and says which parts did not run exactly once.
std::string parts_not_run_once(int count)
{
    for (std::atomic<int>& r : runs)
        r.store(0);
    on_workers(count, count_run);
    std::string wrong;
    for (int part = 0; part < most_parts_asked; ++part) {
        int expected = part < count ? 1 : 0;
        if (runs[part].load() != expected)
            wrong += " part " + std::to_string(part) + " ran " + std::to_string(runs[part].load()) + " times;";
    }
    return wrong;
}

TEST(worker_threads, every_part_of_every_call_runs_once)
{
    // Growing, shrinking and repeated counts, so that kept threads sit some calls out; the last
    // asks for more parts than there may be threads, whose parts the calling thread does.
    const int counts[] = {1, 2, 2, 7, 3, 1, 16, 16, 5, most_workers, 2, most_workers, 9, most_workers + 5};
    for (int round = 0; round < 50; ++round)
        for (int count : counts)
            ASSERT_EQ(parts_not_run_once(count), "") << count << " parts, round " << round;
}

// A part that makes a call of its own: that call's parts are done in the part's thread.
TEST(worker_threads, a_call_from_a_part_does_its_parts_in_that_thread)
{
    static std::atomic<int> inner_total{0};
    static std::atomic<int> outer_total{0};
    inner_total = 0;
    outer_total = 0;
    on_workers(6, [](int) {
        outer_total.fetch_add(1);
        on_workers(4, [](int) { inner_total.fetch_add(1); });
    });
    EXPECT_EQ(outer_total.load(), 6);
    EXPECT_EQ(inner_total.load(), 24);
    // The kept threads are still there for the next call.
    EXPECT_EQ(parts_not_run_once(9), "");
}

TEST(worker_threads, a_child_of_fork_starts_threads_of_its_own)
{
    ASSERT_EQ(parts_not_run_once(8), "");
    EXPECT_EXIT(
        {
            bool good = parts_not_run_once(8).empty() && parts_not_run_once(12).empty();
            std::_Exit(good ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(parts_not_run_once(12), "");
}

// The process's address space in KiB, as /proc/self/status gives it.
long address_space_kib()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0)
            return std::stol(line.substr(7));
    return -1;
}

// Kept threads ended and their stacks unmapped, not kept by the C library for threads to come:
// 15 stacks of 256 KiB are 3.75 MiB of address space.
TEST(worker_threads, released_threads_give_back_their_stacks_and_come_again)
{
    ASSERT_EQ(parts_not_run_once(16), "");
    long with_threads = address_space_kib();
    ASSERT_GT(with_threads, 0);
    EXPECT_TRUE(release_workers());
    long without = address_space_kib();
    EXPECT_LE(without, with_threads - 15 * 256) << "before " << with_threads << " KiB, after " << without << " KiB";
    EXPECT_FALSE(release_workers()) << "none kept, none to give back";
    ASSERT_EQ(parts_not_run_once(16), "");
    ASSERT_EQ(parts_not_run_once(3), "");
    // From within a call nothing is given back: the call's threads are at work.
    static std::atomic<int> released{0};
    released = 0;
    on_workers(4, [](int part) {
        if (part == 0 && release_workers())
            released.fetch_add(1);
    });
    EXPECT_EQ(released.load(), 0);
    EXPECT_TRUE(release_workers());
}

class with_threads_setting : public ::testing::Test {
  protected:
    void TearDown() override { unsetenv("IONLOCK_THREADS"); }
};

TEST_F(with_threads_setting, threads_for_is_the_usable_threads_that_have_enough_items_each)
{
    struct {
        const char* setting;
        long long count;
        long long least;
        int most;
        int threads;
    } const cases[] = {
        {"8", 1000, 100, most_workers, 8},    // items enough for every thread
        {"8", 799, 100, most_workers, 7},     // 7 parts of 100 at least
        {"8", 100, 100, most_workers, 1},
        {"8", 99, 100, most_workers, 1},      // one at least, even with too few items
        {"8", 0, 100, most_workers, 1},
        {"8", 1000, 100, 3, 3},               // the caller's own bound
        {"8", 1000, 1, most_workers, 8},
        {"8", 5, 0, most_workers, 5},         // no least: an item a thread at the most
        {"1", 1000000, 1, most_workers, 1},
        {"1024", 1000000, 1, most_workers, most_workers},  // never past the pool
        {"1024", 1000000, 1, 100, most_workers},
    };
    for (const auto& c : cases) {
        setenv("IONLOCK_THREADS", c.setting, 1);
        EXPECT_EQ(threads_for(c.count, c.least, c.most), c.threads)
            << "IONLOCK_THREADS=" << c.setting << ", " << c.count << " items, " << c.least << " at least, at most " << c.most;
    }
}

// Every item in exactly one part, the parts contiguous and in order of their items, none below
// least_per_part where there are several, parts_per_thread for each thread where items allow,
// and no two parts that run at once on the same thread number.
TEST_F(with_threads_setting, parallel_for_covers_every_item_once_in_parts_of_the_least_at_least)
{
    struct {
        const char* setting;
        long long count;
        long long least;
        int per_thread;
        int most_threads;
        long long parts;
    } const cases[] = {
        {"4", 1000, 10, 1, most_workers, 4},
        {"4", 1000, 10, 4, most_workers, 16},
        {"4", 1000, 300, 4, most_workers, 3},  // 3 threads, and parts of 333 or 334
        {"4", 35, 10, 4, most_workers, 3},
        {"4", 9, 10, 4, most_workers, 1},      // fewer items than the least: one part of all
        {"4", 1, 1, 1, most_workers, 1},
        {"16", 100000, 64, 1, 2, 2},
        {"16", 100000, 64, 4, 16, 64},
        {"64", 200, 1, 1, most_workers, 64},
        {"1", 1000, 1, 1, most_workers, 1},
        {"7", 1000003, 1000, 8, most_workers, 56},
    };
    for (const auto& c : cases) {
        setenv("IONLOCK_THREADS", c.setting, 1);
        SCOPED_TRACE(std::string("IONLOCK_THREADS=") + c.setting + ", " + std::to_string(c.count) + " items");
        int threads = threads_for(c.count, c.least, c.most_threads);
        std::vector<std::atomic<int>> seen(static_cast<std::size_t>(c.count));
        std::vector<std::atomic<int>> running(static_cast<std::size_t>(threads));
        std::mutex lock;
        std::vector<std::pair<long long, long long>> parts;
        std::atomic<bool> shared{false};
        std::atomic<bool> bad_thread{false};
        parallel_for(
            c.count, c.least,
            [&](long long begin, long long end, int thread) {
                if (thread < 0 || thread >= threads) {
                    bad_thread = true;
                    return;
                }
                if (running[static_cast<std::size_t>(thread)].fetch_add(1) != 0)
                    shared = true;
                for (long long i = begin; i < end; ++i)
                    seen[static_cast<std::size_t>(i)].fetch_add(1);
                {
                    std::lock_guard<std::mutex> hold(lock);
                    parts.emplace_back(begin, end);
                }
                running[static_cast<std::size_t>(thread)].fetch_sub(1);
            },
            parallel_options{c.per_thread, c.most_threads});
        EXPECT_FALSE(bad_thread);
        EXPECT_FALSE(shared);
        long long wrong = 0;
        for (const auto& s : seen)
            wrong += s.load() != 1;
        EXPECT_EQ(wrong, 0) << "items not in exactly one part";
        ASSERT_EQ(static_cast<long long>(parts.size()), c.parts);
        std::sort(parts.begin(), parts.end());
        for (std::size_t k = 0; k < parts.size(); ++k) {
            EXPECT_EQ(parts[k].first, k == 0 ? 0 : parts[k - 1].second);
            if (parts.size() > 1) {
                EXPECT_GE(parts[k].second - parts[k].first, c.least);
            }
        }
    }
}

// A work of two arguments, without the thread's number, and no items at all.
TEST(worker_threads, parallel_for_takes_work_without_a_thread_number_and_runs_none_for_no_items)
{
    std::atomic<long long> sum{0};
    parallel_for(10000, 100, [&](long long begin, long long end) {
        long long part = 0;
        for (long long i = begin; i < end; ++i)
            part += i;
        sum.fetch_add(part);
    });
    EXPECT_EQ(sum.load(), 10000LL * 9999 / 2);
    std::atomic<int> calls{0};
    parallel_for(0, 1, [&](long long, long long) { calls.fetch_add(1); });
    parallel_for(-5, 1, [&](long long, long long) { calls.fetch_add(1); });
    EXPECT_EQ(calls.load(), 0);
}

}  // namespace
