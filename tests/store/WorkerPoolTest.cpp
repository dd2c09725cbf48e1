// ParallelFor: every index runs once whoever calls it, and its helper really runs beside the
// caller on another core (a scheduler that packs woken threads onto busy cores used to queue it
// behind the caller, so the work ran on one core).

#include "WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <sched.h>

namespace {

using gd::store::ParallelFor;

TEST(ParallelFor, EveryIndexRunsOnceForCallersAtOnceAndWhenWorkCallsItAgain)
{
    constexpr std::size_t kCount = 500;
    std::vector<std::atomic<int>> outer(kCount);
    std::vector<std::atomic<int>> inner(kCount * 4);
    std::vector<std::thread> callers;
    for (int caller = 0; caller < 3; ++caller)
        callers.emplace_back([&] {
            ParallelFor(kCount, [&](std::size_t i) {
                ++outer[i];
                if (i % 100 == 0)
                    ParallelFor(4, [&](std::size_t j) { ++inner[i * 4 + j]; });
            });
        });
    for (std::thread& t : callers)
        t.join();
    for (std::size_t i = 0; i < kCount; ++i) {
        ASSERT_EQ(outer[i], 3) << i;
        for (std::size_t j = 0; j < 4; ++j)
            ASSERT_EQ(inner[i * 4 + j], i % 100 == 0 ? 3 : 0) << i << ' ' << j;
    }
    ParallelFor(0, [](std::size_t) { FAIL() << "no index to run"; });
}

TEST(ParallelFor, TheHelperRunsBesideTheCallerOnAnotherCore)
{
    cpu_set_t process;
    ASSERT_EQ(::sched_getaffinity(0, sizeof process, &process), 0);
    if (CPU_COUNT(&process) < 2)
        GTEST_SKIP() << "one core";
    int callerCore = 0;
    while (!CPU_ISSET(callerCore, &process))
        ++callerCore;

    std::thread caller([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(callerCore, &one);
        ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
        // Each index waits until the other has begun: they can only both finish when two
        // threads run them at once.
        std::mutex mutex;
        std::condition_variable changed;
        int begun = 0;
        bool together = true;
        std::atomic<int> helperCore { -1 };
        const std::thread::id self = std::this_thread::get_id();
        ParallelFor(2, [&](std::size_t) {
            if (std::this_thread::get_id() != self)
                helperCore = ::sched_getcpu();
            std::unique_lock lock(mutex);
            ++begun;
            changed.notify_all();
            together &= changed.wait_for(lock, std::chrono::seconds(20), [&] { return begun == 2; });
        });
        EXPECT_TRUE(together) << "the two indexes did not run at once";
        EXPECT_GE(helperCore, 0) << "no helper ran an index";
        EXPECT_NE(helperCore, callerCore);
    });
    caller.join();
}

} // namespace
