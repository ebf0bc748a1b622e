#include "core/sys/threads/CriticalSection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace vx::sys {
namespace {

// A section that polls before it sleeps (a spin count) must behave as one that does not.
constexpr unsigned spinCounts[] = {0, 200};

TEST(CriticalSection, OwnerMayLockAgainAndHoldsItUntilTheLastUnlock) {
    for (const unsigned spinCount : spinCounts) {
        SCOPED_TRACE("spin count " + std::to_string(spinCount));
        CriticalSection section(spinCount);
        std::atomic<bool> otherHasIt{false};
        std::thread other;
        {
            ScopedLock outer(section);
            {
                ScopedLock inner(section); // a lock that is not recursive hangs here
                section.lock();
                section.unlock();
            }
            other = std::thread([&] {
                ScopedLock lock(section);
                otherHasIt = true;
            });
            // The owner still holds one lock: the other thread must not get in meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_FALSE(otherHasIt.load()) << "an inner unlock released the section";
        }
        other.join();
        EXPECT_TRUE(otherHasIt.load());
    }
}

TEST(CriticalSection, ExcludesOtherThreadsUntilEveryLockIsReleased) {
    for (const unsigned spinCount : spinCounts) {
        SCOPED_TRACE("spin count " + std::to_string(spinCount));
        CriticalSection section(spinCount);
        long counter = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 20000; ++i) {
                    ScopedLock outer(section);
                    ScopedLock nested(section);
                    counter = counter + 1;
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(counter, 80000);
    }
}

} // namespace
} // namespace vx::sys
