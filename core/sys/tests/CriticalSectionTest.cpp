#include "core/sys/threads/CriticalSection.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vx::sys {
namespace {

TEST(CriticalSection, OwnerMayLockAgain) {
    CriticalSection section;
    ScopedLock outer(section);
    ScopedLock inner(section);
    section.lock();
    section.unlock();
}

TEST(CriticalSection, ExcludesOtherThreadsUntilEveryLockIsReleased) {
    CriticalSection section;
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

} // namespace
} // namespace vx::sys
