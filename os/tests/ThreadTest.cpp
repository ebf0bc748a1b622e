#include "os/Thread.h"
#include "os/Testing.h"
#include "os/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vx::os::tests {
namespace {

std::uint32_t countRuns(void* parameter) {
    ++*static_cast<std::atomic<int>*>(parameter);
    return 0;
}

// However a suspended thread's life ends (resumed, cancelled, or its handle closed unresumed),
// the backend keeps nothing of it, and only the resumed one runs its entry.
TEST(SuspendedThread, LeavesNoStartRecordBehind) {
    const std::size_t before = testing::suspendedThreadCount();
    std::atomic<int> runs{0};
    std::uint32_t id = 0;

    Handle closed = createSuspendedThread(countRuns, &runs, id);
    ASSERT_NE(closed, nullptr);
    EXPECT_EQ(testing::suspendedThreadCount(), before + 1);
    EXPECT_TRUE(closeHandle(closed));
    EXPECT_EQ(testing::suspendedThreadCount(), before) << "closed before it was resumed";

    Handle cancelled = createSuspendedThread(countRuns, &runs, id);
    ASSERT_NE(cancelled, nullptr);
    EXPECT_TRUE(cancelSuspendedThread(cancelled));
    EXPECT_EQ(testing::suspendedThreadCount(), before) << "cancelled";
    EXPECT_EQ(waitForSingleObject(cancelled, 10000), WaitObject0);
    EXPECT_FALSE(cancelSuspendedThread(cancelled)) << "cancelled twice";
    EXPECT_TRUE(closeHandle(cancelled));

    Handle resumed = createSuspendedThread(countRuns, &runs, id);
    ASSERT_NE(resumed, nullptr);
    EXPECT_TRUE(resumeThread(resumed));
    EXPECT_EQ(testing::suspendedThreadCount(), before) << "resumed";
    EXPECT_EQ(waitForSingleObject(resumed, 10000), WaitObject0);
    EXPECT_FALSE(cancelSuspendedThread(resumed)) << "cancelled after it ran";
    EXPECT_TRUE(closeHandle(resumed));

    // The closed thread ended without its entry, which has had time to run had it been let.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(runs.load(), 1);
}

} // namespace
} // namespace vx::os::tests
