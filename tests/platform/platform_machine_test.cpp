// What the platform layer tells of the machine and of a thread's share of
// it: the system's name, its load, and the times another thread took the
// calling thread's processor.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/platform.h"

#if !defined(_WIN32)
#include <pthread.h>
#include <sched.h>
#endif

namespace {

#if defined(_WIN32)

TEST(MachineFacts, WindowsNamesItselfAndCountsNoPreemptions) {
    char name[64] = {}, release[64] = {};
    ASSERT_TRUE(platform::systemRelease(name, sizeof name, release, sizeof release));
    EXPECT_EQ(std::string(name), "Windows");
    double one = 0.0, five = 0.0, fifteen = 0.0;
    EXPECT_FALSE(platform::loadAverages(one, five, fifteen));
    EXPECT_EQ(platform::threadInvoluntarySwitches(), -1);
}

#else

TEST(MachineFacts, TheSystemsNameReleaseAndLoad) {
    char name[64] = {}, release[8] = {};
    ASSERT_TRUE(platform::systemRelease(name, sizeof name, release, sizeof release));
    EXPECT_EQ(std::string(name), "Linux");
    EXPECT_GT(std::string(release).size(), 0u);
    EXPECT_LT(std::string(release).size(), sizeof release);  // cut to the capacity
    double one = -1.0, five = -1.0, fifteen = -1.0;
    ASSERT_TRUE(platform::loadAverages(one, five, fifteen));
    EXPECT_GE(one, 0.0);
    EXPECT_GE(fifteen, 0.0);
}

// Two threads on one processor, each handing it to the other: each is
// switched out while it could run on, every time.
TEST(MachineFacts, AThreadCountsTheTimesAnotherTookItsProcessor) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(platform::currentProcessor(), &one);
    std::atomic<int> started{0};
    const auto yieldBeside = [&](std::int64_t& switches) {
        pthread_setaffinity_np(pthread_self(), sizeof one, &one);
        ++started;
        while (started.load() < 2) sched_yield();
        const std::int64_t before = platform::threadInvoluntarySwitches();
        for (int n = 0; n < 2000; ++n) sched_yield();
        switches = platform::threadInvoluntarySwitches() - before;
    };
    std::int64_t first = 0, second = 0;
    std::thread a(yieldBeside, std::ref(first)), b(yieldBeside, std::ref(second));
    a.join();
    b.join();
    EXPECT_GT(first, 0);
    EXPECT_GT(second, 0);
}

#endif

}  // namespace
