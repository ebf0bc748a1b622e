/*
 * Checks crash reports from capture to file, and that a processor fault reaches an installed
 * handler before the process ends. captureCurrentThread hands the exception pointers to a callback
 * together with a caller's pointer, and writeCaptured stores what it finds there for the test body
 * to judge. The fault itself is raised in a death test, so the test program survives it.
 */
#include "os/CrashReport.h"
#include "os/Error.h"
#include "os/ErrorHooks.h"
#include "os/Paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace vx::os::crash {
namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

struct Captured {
    std::uint32_t code = 0;
    bool written = false;
    std::string path;
};

// The assertion only leaves this function, so on a failed create written stays false and the test
// body fails too.
void writeCaptured(const ExceptionPointers* pointers, void* argument) {
    auto& captured = *static_cast<Captured*>(argument);
    captured.code = exceptionCode(pointers);
    const Handle file = createReportFile(captured.path);
    ASSERT_TRUE(isValidHandle(file)) << lastError();
    captured.written = writeReport(pointers, file);
    closeHandle(file);
}

TEST(CrashReport, CapturesTheCallingThreadAsAnExceptionWithItsCode) {
    Captured captured;
    captured.path = joinPath(temporaryPath(), "vx-crash-report-test.dmp");
    captureCurrentThread(1, writeCaptured, &captured);
    EXPECT_EQ(captured.code, 1u);
    EXPECT_TRUE(captured.written);
    EXPECT_FALSE(readFile(captured.path).empty());
    std::remove(captured.path.c_str());
}

TEST(CrashReport, RefusesAnInvalidFile) {
    EXPECT_FALSE(writeReport(nullptr, invalidHandle()));
    EXPECT_FALSE(writeReport(nullptr, nullptr));
}

TEST(CrashReport, AFileInAMissingFolderCannotBeCreated) {
    const std::string path = joinPath(joinPath(temporaryPath(), "vx-no-such-folder"), "x.dmp");
    EXPECT_FALSE(isValidHandle(createReportFile(path)));
    EXPECT_EQ(lastError(), ErrorPathNotFound);
}

void reportFault(const ExceptionPointers* pointers) {
    std::fprintf(stderr, "fault %08X\n", static_cast<unsigned>(exceptionCode(pointers)));
    // Flushed before the fault ends the process, since the death test matches what reached stderr.
    std::fflush(stderr);
}

// The sanitizer would stop the division before the processor faults.
__attribute__((no_sanitize("undefined"))) int divide(int dividend, int divisor) {
    // Volatile makes the compiler divide at run time; a folded division would never fault.
    volatile int by = divisor;
    return dividend / by;
}

TEST(ErrorHooksDeathTest, AFaultReachesTheHandlerWithItsCodeAndEndsTheProcess) {
    EXPECT_DEATH(
        {
            errorhooks::setFaultHandler(reportFault);
            std::printf("%d\n", divide(1, 0));
        },
        "fault C0000094");
}

} // namespace
} // namespace vx::os::crash
