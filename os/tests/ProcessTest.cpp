#include "os/Process.h"
#include "os/Error.h"
#include "os/Event.h"
#include "os/FileSystem.h"
#include "os/ProcessUsage.h"
#include "os/Testing.h"
#include "os/Thread.h"
#include "os/Wait.h"
#include "os/tests/RegistryFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vx::os {
namespace {

using namespace process;

using tests::uniqueName;

Process startChild(const std::vector<std::string>& arguments) {
    return startProcess(tests::siblingProgram("os_test_child"), arguments);
}

// A child that runs until its stop event is set, then ends with the given code.
class WaitingChild {
public:
    explicit WaitingChild(int code)
        : stopName_(uniqueName("stop")), stop_(createEvent(true, false, stopName_)),
          process_(startChild({"wait", stopName_, std::to_string(code)})) {}
    ~WaitingChild() {
        stop();
        if (process_ != nullptr)
            waitForProcess(process_, 60000);
        closeHandle(process_);
        closeHandle(stop_);
    }
    void stop() { setEvent(stop_); }
    Process process() const { return process_; }
    // Leaves the handle to the caller, who closes it.
    Process release() { return std::exchange(process_, nullptr); }

private:
    std::string stopName_;
    Handle stop_;
    Process process_;
};

TEST(Process, TerminationEndsARunningChild) {
    WaitingChild child(3);
    ASSERT_NE(child.process(), nullptr);
    ASSERT_TRUE(terminateProcess(child.process(), 0));
    ASSERT_EQ(waitForProcess(child.process(), 60000), 0u);
    std::uint32_t code = StillActive;
    ASSERT_TRUE(processExitCode(child.process(), code));
    EXPECT_NE(code, 3u);
    EXPECT_NE(code, StillActive);
}

TEST(Process, WaitEndsWithTheChildAndKeepsItsExitCode) {
    struct Case {
        std::vector<std::string> arguments;
        std::uint32_t code;
    };
    const Case cases[] = {{{"exit", "0"}, 0}, {{"exit", "7"}, 7}, {{"exit", "255"}, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Process child = startChild(c.arguments);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(waitForProcess(child, Infinite), 0u);
        // Asked again, the same answer.
        for (int ask = 0; ask < 2; ++ask) {
            std::uint32_t code = 0xFFFF;
            EXPECT_TRUE(processExitCode(child, code));
            EXPECT_EQ(code, c.code);
            EXPECT_EQ(waitForProcess(child, 0), 0u);
        }
        closeHandle(child);
    }
}

TEST(Process, AProgramReadsItsArgumentsWithTheirQuotes) {
    Process child =
        startChild({"arguments", "-mupLogFile", "C:\\My Logs\\s.log", "C:\\a -b\\log.txt"});
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(waitForProcess(child, Infinite), 0u);
    std::uint32_t code = StillActive;
    EXPECT_TRUE(processExitCode(child, code));
    EXPECT_EQ(code, 0u);
    closeHandle(child);
}

TEST(Process, ALimitedSearchFindsNoLibraryBesideTheProgram) {
    const auto exitOf = [](const char* mode) {
        Process child = startChild({"load", VX_TEST_MODULE_FILE_NAME, mode});
        std::uint32_t code = StillActive;
        if (child != nullptr && waitForProcess(child, Infinite) == 0)
            processExitCode(child, code);
        closeHandle(child);
        return code;
    };
    if (exitOf("open") != 0)
        GTEST_SKIP() << "the platform's search does not look beside the program";
    EXPECT_EQ(exitOf("limited"), 0u);
}

TEST(Process, AProgramHeldAgainstChangeStillStarts) {
    const std::string program = tests::siblingProgram("os_test_child");
    const Handle held = files::holdFile(std::wstring(program.begin(), program.end()));
    if (held == invalidHandle())
        GTEST_SKIP() << "the program lies outside the file-system model";
    Process child = startChild({"exit", "7"});
    ASSERT_NE(child, nullptr) << lastError();
    EXPECT_EQ(waitForProcess(child, Infinite), 0u);
    std::uint32_t code = 0;
    EXPECT_TRUE(processExitCode(child, code));
    EXPECT_EQ(code, 7u);
    closeHandle(child);
    closeHandle(held);
}

TEST(Process, AnAbnormalEndIsAnExitCodeOfItsOwn) {
    Process child = startChild({"abort"});
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(waitForProcess(child, 60000), 0u);
    std::uint32_t code = 0;
    EXPECT_TRUE(processExitCode(child, code));
    EXPECT_NE(code, 0u);
    EXPECT_NE(code, StillActive);
    closeHandle(child);
}

TEST(Process, ARunningChildTimesOutAndAnswersStillActive) {
    WaitingChild child(5);
    ASSERT_NE(child.process(), nullptr);
    for (const std::uint32_t milliseconds : {0u, 20u}) {
        EXPECT_EQ(waitForProcess(child.process(), milliseconds),
                  static_cast<std::uint32_t>(ErrorWaitTimeout));
        std::uint32_t code = 0;
        EXPECT_TRUE(processExitCode(child.process(), code));
        EXPECT_EQ(code, StillActive);
    }
    child.stop();
    EXPECT_EQ(waitForProcess(child.process(), Infinite), 0u);
    std::uint32_t code = 0;
    EXPECT_TRUE(processExitCode(child.process(), code));
    EXPECT_EQ(code, 5u);
}

// Threads that wait for the same child at once all see it end with its own exit code.
TEST(Process, EveryThreadWaitingForAChildSeesItsExitCode) {
    for (int round = 0; round < 10; ++round) {
        WaitingChild child(9);
        ASSERT_NE(child.process(), nullptr);
        std::atomic<std::uint32_t> results[3] = {0xFFFF, 0xFFFF, 0xFFFF};
        std::atomic<std::uint32_t> codes[3] = {0, 0, 0};
        std::vector<std::thread> waiters;
        for (int i = 0; i < 3; ++i) {
            waiters.emplace_back([&, i] {
                results[i] = waitForProcess(child.process(), i == 0 ? Infinite : 60000);
                std::uint32_t code = 0;
                if (processExitCode(child.process(), code))
                    codes[i] = code;
            });
        }
        child.stop();
        for (std::thread& waiter : waiters)
            waiter.join();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(results[i].load(), 0u) << i;
            EXPECT_EQ(codes[i].load(), 9u) << i;
        }
    }
}

// A child whose handle is closed without a wait, before or after it ended, leaves nothing
// behind once it has ended.
TEST(Process, AChildClosedWithoutAWaitIsCollected) {
    if (!testing::unsupportedReason().empty())
        GTEST_SKIP() << testing::unsupportedReason();
    Process ended = startChild({"exit", "0"});
    ASSERT_NE(ended, nullptr);
    closeHandle(ended);
    WaitingChild running(0);
    ASSERT_NE(running.process(), nullptr);
    closeHandle(running.release());
    running.stop();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (testing::hasChildProcesses() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(testing::hasChildProcesses());
}

TEST(Process, AClosedHandleIsRefused) {
    Process child = startChild({"exit", "0"});
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(waitForProcess(child, Infinite), 0u);
    closeHandle(child);
    EXPECT_EQ(waitForProcess(child, 0), static_cast<std::uint32_t>(ErrorInvalidHandle));
    std::uint32_t code = 0;
    EXPECT_FALSE(processExitCode(child, code));
    EXPECT_EQ(lastError(), static_cast<std::uint32_t>(ErrorInvalidHandle));
}

} // namespace
} // namespace vx::os

namespace vx::os {
namespace {

// A thread's own processor time: it grows with the thread's work, and never past the process's.
// The thread works until its own clock shows 10 ms, however few slices a loaded machine lends
// it; a clock that never moves ends the spin after ten seconds.
TEST(ProcessUsage, ThreadTimesCountTheCallingThreadsWork) {
    constexpr std::uint64_t Work = 100000; // 100-nanosecond units
    const ProcessTimes processBefore = currentProcessTimes();
    const ProcessTimes before = currentThreadTimes();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    volatile std::uint64_t sum = 0;
    std::uint64_t thread = 0;
    while (thread < Work && std::chrono::steady_clock::now() < giveUp) {
        for (int i = 0; i < 100000; ++i)
            sum = sum + 1;
        thread = currentThreadTimes().total() - before.total();
    }
    const ProcessTimes processAfter = currentProcessTimes();
    const std::uint64_t process = processAfter.total() - processBefore.total();
    EXPECT_GE(thread, Work);
    EXPECT_LE(thread, process + 160000u);
}

} // namespace
} // namespace vx::os

// Windows advances a thread's times at the clock interrupt only (GetThreadTimes), so there the
// stretches below read as none.
#if !defined(_WIN32)
namespace vx::os {
namespace {

// Work done in stretches shorter than a scheduler tick, between sleeps, is counted in full: the
// sum of the stretches' times is about the thread's time over the whole run, whose sleeps cost
// nothing.
TEST(ProcessUsage, ThreadTimesCountShortStretchesOfWork) {
    const ProcessTimes start = currentThreadTimes();
    std::uint64_t stretches = 0;
    volatile std::uint64_t sum = 0;
    for (int i = 0; i < 200; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        // Long beside the sleep's own cost, short beside a tick.
        const ProcessTimes before = currentThreadTimes();
        const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(400);
        while (std::chrono::steady_clock::now() < end)
            sum = sum + 1;
        stretches += currentThreadTimes().total() - before.total();
    }
    const std::uint64_t whole = currentThreadTimes().total() - start.total();
    ASSERT_GT(whole, 0u);
    EXPECT_GE(static_cast<double>(stretches), 0.7 * static_cast<double>(whole));
}

} // namespace
} // namespace vx::os
#endif
