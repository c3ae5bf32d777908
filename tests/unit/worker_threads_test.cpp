// The kept threads: every part of every call done once, whatever the counts of calls before,
// and in a child of fork(), which has none of the parent's threads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>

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

}  // namespace
