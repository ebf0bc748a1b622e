/*
 * Checks the named mutex calls on two points: creation tells whether the name is already in use,
 * and ownership belongs to one thread at a time. Each test draws its name from the steady clock
 * and works inside a system root of its own. In the ownership test a second thread waits twice,
 * once too briefly and once past the owner's release, so a timeout and a grant are both seen.
 */
#include "os/Mutex.h"
#include "os/Handle.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vx::os {
namespace {

std::wstring uniqueMutexName() {
    return L"Local\\VxMutexTest-" +
           std::to_wstring(std::chrono::steady_clock::now().time_since_epoch().count());
}

TEST(Mutex, TheSecondCreatorOfANameSeesItExistUntilTheFirstCloses) {
    testing::ScopedSystemRoot root;
    const std::wstring name = uniqueMutexName();
    // Starts as the opposite of the expected answer, so a call that leaves it untouched is
    // noticed.
    bool existed = true;
    OwnedHandle first(mutex::create(name, false, existed));
    ASSERT_TRUE(isValidHandle(first.get()));
    EXPECT_FALSE(existed);
    OwnedHandle second(mutex::create(name, false, existed));
    ASSERT_TRUE(isValidHandle(second.get()));
    EXPECT_TRUE(existed);
    second.reset();
    first.reset();
    OwnedHandle third(mutex::create(name, false, existed));
    EXPECT_FALSE(existed);
}

TEST(Mutex, OneOwnerAtATime) {
    testing::ScopedSystemRoot root;
    const std::wstring name = uniqueMutexName();
    bool existed = false;
    OwnedHandle owner(mutex::create(name, true, existed));
    ASSERT_TRUE(isValidHandle(owner.get()));
    std::atomic<std::uint32_t> waited{0};
    std::uint32_t later = 1;
    // Ownership goes by thread, so the contender has to be another one; a wait by the owner itself
    // would succeed at once.
    std::thread other([&] {
        bool seen = false;
        OwnedHandle mine(mutex::create(name, false, seen));
        waited = mutex::wait(mine.get(), 50);
        // Generous: the owner releases right after the first wait has timed out.
        later = mutex::wait(mine.get(), 30000);
        mutex::release(mine.get());
    });
    // Releasing before the first wait has ended would grant that wait instead of letting it time
    // out.
    while (waited == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(waited.load(), 258u);
    EXPECT_TRUE(mutex::release(owner.get()));
    other.join();
    EXPECT_EQ(later, 0u);
    // The mutex was given up above, so a second release by the same thread is refused.
    EXPECT_FALSE(mutex::release(owner.get()));
}

} // namespace
} // namespace vx::os
