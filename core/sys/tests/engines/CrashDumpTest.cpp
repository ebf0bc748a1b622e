/*
 * Checks how failures become crash dumps: the text of structured exceptions, the naming and
 * placing of dump files, and the handlers that write them on a terminate, a fault or an exception
 * leaving a thread body. Handlers and the first-failure flag belong to the process, so tests that
 * touch them run in a child process, which answers through its exit code or its death. Parent and
 * child share the debug directory, so the parent can look for the child's dump, and stale dumps
 * are removed before each such run.
 */
#include "core/sys/errors/CrashDump.h"
#include "core/sys/errors/DebugDirectory.h"
#include "core/sys/errors/ErrorHandlers.h"
#include "core/sys/errors/StructuredException.h"
#include "core/sys/logger/LogLock.h"
#include "core/sys/tests/engines/EngineTestSupport.h"
#include "core/sys/text/StringUtils.h"
#include "core/sys/threads/AutoFlag.h"
#include "core/sys/threads/IWaitable.h"
#include "core/sys/threads/Thread.h"
#include "core/sys/threads/ThreadSanitizer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>

namespace vx::sys {
namespace {

// The thread sanitizer ends a forked child of a process with threads when it starts one.
constexpr bool forkedChildrenCannotStartThreads() {
    return underThreadSanitizer;
}

// The name of a dump without a stamp, which is the form used while unique names are off. The
// directory text is joined directly to the name, so it has to end in a separator.
std::string dumpPath() {
    return debugDirectory(false) + executableName() + ".dmp";
}

TEST(StructuredException, NamesItsCodeInItsText) {
    EXPECT_EQ(StructuredException(0xC0000094).text(),
              "Structured Exception C0000094 Integer Divide By Zero");
    EXPECT_EQ(StructuredException(0xC0000005).text(),
              "Structured Exception C0000005 Access Violation");
    // A code without a known name yields this text rather than an error.
    EXPECT_EQ(structuredExceptionName(0xE06D7363), "Unknown");
    EXPECT_EQ(structuredExceptionName(0x80000001), "Guard Page");
    EXPECT_EQ(structuredExceptionName(0xC00000FD), "Stack Overflow");
}

TEST(CrashDump, DumpsGoToTheConfiguredDebugDirectory) {
    // Each run of the program has machine settings of its own, inside its system root.
    EXPECT_EQ(debugDirectory(false).rfind(test::systemRootFolder(), 0), 0u)
        << debugDirectory(false) << " not in " << test::systemRootFolder();
}

// The time and the test for existing files are both passed in, so the naming rule is checked
// without a clock or a disk. Fields are padded to fixed widths: month 1 becomes 01 and millisecond
// 42 becomes 042.
TEST(CrashDump, NamesAreTheExecutablesWithOrWithoutAStamp) {
    os::LocalTime time;
    time.year = 2024;
    time.month = 1;
    time.day = 31;
    time.hour = 23;
    time.minute = 59;
    time.second = 59;
    time.millisecond = 42;
    const auto none = [](const std::string&) { return false; };
    EXPECT_EQ(dumpFileName("/d/host", false, time, none), "/d/host.dmp");
    EXPECT_EQ(dumpFileName("/d/host", true, time, none), "/d/host20240131-235959_042.dmp");

    // The stamped name and its suffixes -1 to -10 are all taken. The search ends at -10 and
    // returns that name although it exists; once -3 is erased, the lowest free number is returned
    // instead.
    std::set<std::string> present{"/d/host20240131-235959_042.dmp"};
    for (int n = 1; n <= 10; ++n)
        present.insert("/d/host20240131-235959_042-" + std::to_string(n) + ".dmp");
    const auto exists = [&](const std::string& name) { return present.count(name) != 0; };
    EXPECT_EQ(dumpFileName("/d/host", true, time, exists), "/d/host20240131-235959_042-10.dmp");
    present.erase("/d/host20240131-235959_042-3.dmp");
    EXPECT_EQ(dumpFileName("/d/host", true, time, exists), "/d/host20240131-235959_042-3.dmp");
}

TEST(CrashDump, UniqueNamesFollowTheCoreOption) {
    const std::string folder = debugDirectory(false);
    // The 2 in the pattern is the first digit of the stamp's year. It keeps the plain dump, whose
    // name goes straight on to .dmp, out of the list.
    const auto stamped = [&] { return listFiles(folder, executableName() + "2*.dmp"); };
    // Stamped dumps of earlier runs would spoil the count of one below.
    for (const std::string& old : stamped())
        std::remove((folder + old).c_str());
    EXPECT_FALSE(uniqueDumpFilesEnabled());
    // The option is read again on each call, as the change from false to true shows, so it must be
    // removed at the end or later tests would get stamped names.
    test::setMachineValue("Core", "EnableUniqueDmpFiles", "yes");
    EXPECT_TRUE(uniqueDumpFilesEnabled());
    writeCrashDumpNow(errorHandlerLogger());
    const auto written = stamped();
    EXPECT_EQ(written.size(), 1u);
    for (const std::string& name : written)
        std::remove((folder + name).c_str());
    test::removeMachineValue("Core", "EnableUniqueDmpFiles");
}

TEST(CrashDump, AFileThatCannotBeCreatedIsLogged) {
    test::clearLines();
    // The parent folder does not exist, so creating the file fails; the failure is expected as a
    // log line and not as an exception.
    writeDumpFile(errorHandlerLogger(), debugDirectory(false) + "no-such-folder/x.dmp", nullptr);
    EXPECT_EQ(test::linesWith("ERROR", "could not create").size(), 1u);
}

TEST(CrashDump, NoDumpIsWrittenWhenTheExecutableHasNoName) {
    // From here until it is switched back, asking for the executable's path fails for the whole
    // process. It is switched back before the expectations, so that their outcome cannot leave it
    // on.
    if (!os::testing::failExecutablePath(true))
        GTEST_SKIP() << os::testing::unsupportedReason();
    const std::string folder = debugDirectory(false);
    test::clearLines();
    writeCrashDumpNow(errorHandlerLogger());
    os::testing::failExecutablePath(false);
    // With an empty name the dump's path would shrink to the folder followed by .dmp, so that is
    // the file to look for.
    EXPECT_FALSE(fileExists(toWide(folder + ".dmp")));
    EXPECT_EQ(test::linesWith("ERROR", "no crash dump written").size(), 1u);
}

TEST(CrashDump, AnExceptionLeavingAThreadBodyIsDumped) {
    class Failing : public Thread {
    public:
        Failing() : Logger::Logged("FailingThread") {}

    protected:
        void run() override { throw InternalError("the body fails", 0); }
    };
    // A dump left by an earlier test would make the child's check succeed without a new one.
    std::remove(dumpPath().c_str());
    test::clearLines();
    // The dump decision is process-wide: installed in a child of its own.
    if (forkedChildrenCannotStartThreads())
        GTEST_SKIP() << "a forked child cannot start threads under the thread sanitizer";
    // The child passes only if the thread counts as failed and the dump exists once join has
    // returned. The exception therefore has to be caught and dumped inside the thread, without
    // ending the process.
    EXPECT_EXIT(
        {
            installRuntimeErrorHandlers(&errorHandlerLogger(), [] { return true; });
            Failing thread;
            thread.start();
            thread.join(WaitForever);
            std::exit(thread.hasFailed() && fileExists(toWide(dumpPath())) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    std::remove(dumpPath().c_str());
}

TEST(CrashDump, OnlyTheFirstFailureIsAnsweredYes) {
    // The first-failure flag lives as long as the process: asked in a child of its own.
    EXPECT_EXIT(
        {
            const bool first = isFirstFailure();
            const bool second = isFirstFailure();
            std::exit(first && !second ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// In the first child terminate is the first failure and writes the dump. In the second,
// isFirstFailure has already used up the flag, so terminate still aborts but writes nothing. The
// dump of the first child must be removed in between, or the last check would find it.
TEST(ErrorHandlersDeathTest, TerminateDumpsOnceAndAborts) {
    std::remove(dumpPath().c_str());
    EXPECT_DEATH(
        {
            installErrorHandlers();
            std::terminate();
        },
        "");
    EXPECT_TRUE(fileExists(toWide(dumpPath())));
    std::remove(dumpPath().c_str());
    EXPECT_DEATH(
        {
            installErrorHandlers();
            isFirstFailure();
            std::terminate();
        },
        "");
    EXPECT_FALSE(fileExists(toWide(dumpPath()))) << "an earlier failure had the dump";
}

// The volatile copy keeps the compiler from working out or dropping the division, and the
// attribute keeps the undefined-behaviour sanitizer from catching it first, so that a zero divisor
// causes a real fault.
__attribute__((no_sanitize("undefined"))) int divide(int dividend, int divisor) {
    volatile int by = divisor;
    return dividend / by;
}

TEST(ErrorHandlersDeathTest, AFaultIsReportedBeforeTheHandlerTakesAnyLock) {
    if (!os::testing::unsupportedReason().empty())
        GTEST_SKIP() << "the report of a fault is written by the fault handler on this platform";
    std::remove(dumpPath().c_str());
    // Worked out before the child starts, so the watcher only has to test for the file while the
    // process is in the middle of a fault.
    const std::string path = dumpPath();
    if (forkedChildrenCannotStartThreads())
        GTEST_SKIP() << "a forked child cannot start threads under the thread sanitizer";
    // The faulting thread may hang in its handler for good, so the verdict comes from the watcher:
    // exit code 0 as soon as the dump appears, 1 if it does not.
    EXPECT_EXIT(
        {
            installErrorHandlers();
            // Another thread holds the log lock for good, as a thread may when a fault strikes:
            // the handler's log line blocks, and only a report written before it appears.
            AutoFlag held(false);
            std::thread holder([&] {
                Logger::logLock().lock();
                // Raised only once the lock is held; without this order the fault could strike
                // while the log was still free, and the test would prove nothing.
                held.raise();
                std::this_thread::sleep_for(std::chrono::hours(1));
            });
            held.wait(WaitForever);
            std::thread watcher([&] {
                // 500 rounds of 10 milliseconds give the dump about five seconds to appear.
                for (int i = 0; i < 500; ++i) {
                    // _Exit skips exit handlers and static destructors, which could block on the
                    // log lock that is never released.
                    if (fileExists(toWide(path)))
                        std::_Exit(0);
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                std::_Exit(1);
            });
            std::printf("%d\n", divide(1, 0));
        },
        ::testing::ExitedWithCode(0), "");
    std::remove(path.c_str());
}

// Uses a plain std::thread, so the fault has to be caught by the process-wide handlers and not by
// the Thread class. The join is not expected to return: the fault ends the whole process.
TEST(ErrorHandlersDeathTest, AFaultInAThreadIsDumpedAndEndsTheProcess) {
    std::remove(dumpPath().c_str());
    EXPECT_DEATH(
        {
            installErrorHandlers();
            std::thread faulting([] { std::printf("%d\n", divide(1, 0)); });
            faulting.join();
        },
        "");
    EXPECT_TRUE(fileExists(toWide(dumpPath())));
    std::remove(dumpPath().c_str());
}

} // namespace
} // namespace vx::sys
