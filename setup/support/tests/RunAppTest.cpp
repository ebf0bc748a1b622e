/*
 * Starts a small child program that ends with the exit code named in its argument, and checks how
 * RunApp turns that code, a missing program or a start without waiting into one result. The
 * lower-level runHiddenAndWait is checked next to it, because the two treat the exit code
 * differently when nothing could be started.
 */
#include "setup/support/win32/RunApp.h"
#include "setup/support/win32/Processes.h"

#include "os/Paths.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

namespace vx::sys::win32 {
namespace {

// Builds a quoted command line for the child beside the running test. From /build/tests and "7" it
// makes "/build/setup_exit_child" 7; the quotes keep a folder with spaces in one piece.
std::wstring childCommand(const std::string& argument) {
    const std::string self = os::executablePath();
    const std::string folder = self.substr(0, self.size() - os::fileNameOf(self).size());
    const bool windows = self.size() > 4 && self.compare(self.size() - 4, 4, ".exe") == 0;
    const std::string program = folder + "setup_exit_child" + (windows ? ".exe" : "");
    return L"\"" + std::wstring(program.begin(), program.end()) + L"\" " +
           std::wstring(argument.begin(), argument.end());
}

TEST(RunApp, SumsTheExitCodeUpInOneResult) {
    const struct {
        const char* code;
        std::uint32_t exitCode;
        std::int32_t result;
    } cases[] = {
        {"0", 0, RunAppSucceeded},           {"1641", 1641, RunAppRestartNeeded},
        {"3010", 3010, RunAppRestartNeeded}, {"1", 1, RunAppFailed},
        {"1603", 1603, RunAppFailed},        {"4294967295", 0xFFFFFFFF, RunAppFailed},
    };
    for (const auto& c : cases) {
        // No case ends with 12345, so a call that failed to write the code would show.
        std::uint32_t exitCode = 12345;
        EXPECT_EQ(RunApp(childCommand(c.code), exitCode, true), c.result) << c.code;
        EXPECT_EQ(exitCode, c.exitCode) << c.code;
    }
}

TEST(RunApp, ACommandNotWaitedForLeavesTheExitCodeAlone) {
    std::uint32_t exitCode = 12345;
    EXPECT_EQ(RunApp(childCommand("7"), exitCode, false), RunAppStarted);
    EXPECT_EQ(exitCode, 12345u);
}

TEST(RunApp, AProgramThatDoesNotExistFailsWaitedForOrNot) {
    std::uint32_t exitCode = 12345;
    EXPECT_EQ(RunApp(L"\"no such program here\" /x", exitCode, true), RunAppFailed);
    EXPECT_EQ(RunApp(L"\"no such program here\" /x", exitCode, false), RunAppFailed);
    EXPECT_EQ(exitCode, 12345u);
    // RunApp left the code untouched, but this function puts the system error there: 2 is
    // ERROR_FILE_NOT_FOUND.
    EXPECT_FALSE(runHiddenAndWait(L"\"no such program here\"", exitCode));
    EXPECT_EQ(exitCode, 2u);
}

TEST(RunApp, RunsHiddenAndRecordsTheWholeCommandLine) {
    std::uint32_t exitCode = 0;
    const std::wstring command = childCommand("3010");
    EXPECT_TRUE(runHiddenAndWait(command, exitCode));
    EXPECT_EQ(exitCode, 3010u);
    // Only the platform models record what they start.
    if (os::testing::modelFilePath(L"C:\\Windows").empty())
        return;
    const std::vector<std::wstring> started = os::testing::startedCommandLines();
    ASSERT_FALSE(started.empty());
    EXPECT_EQ(started.back(), command);
}

} // namespace
} // namespace vx::sys::win32
