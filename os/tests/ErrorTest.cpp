/*
 * Checks the per-thread last error number, the system's text for such numbers, and the numbers
 * that failed library and handle calls leave behind. The first test orders two threads through one
 * atomic step counter so that both have set their numbers before either reads. The text tests
 * separate exact wording, which may be skipped, from rules that hold wherever they run.
 */
#include "os/Error.h"
#include "os/DynamicLibrary.h"
#include "os/ErrorText.h"
#include "os/Handle.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vx::os {
namespace {

// Only atomics run between setting and reading the numbers: on Windows, starting or joining a
// thread calls the system, which may change the calling thread's last error.
TEST(Error, LastErrorBelongsToTheCallingThread) {
    std::atomic<int> step{0};
    std::uint32_t seenByOther = 0;
    std::thread other([&] {
        setLastError(ErrorAccessDenied);
        step = 1;
        while (step.load() != 2) {
        }
        // By now the main thread has set its own number; a shared one would read ErrorFileNotFound
        // here.
        seenByOther = lastError();
    });
    while (step.load() != 1) {
    }
    setLastError(ErrorFileNotFound);
    step = 2;
    const std::uint32_t seenHere = lastError();
    other.join();
    // Checked only after the join, which makes seenByOther's write visible and ends the other
    // thread's use of it.
    EXPECT_EQ(seenHere, ErrorFileNotFound);
    EXPECT_EQ(seenByOther, ErrorAccessDenied);
}

TEST(Error, SystemTextsOfTheNumbersTheCoreQuotes) {
    if (const std::string reason = testing::errorTextsDifferReason(); !reason.empty())
        GTEST_SKIP() << reason;
    EXPECT_EQ(systemErrorText(ErrorFileNotFound), L"The system cannot find the file specified.");
    EXPECT_EQ(systemErrorText(ErrorMoreData), L"More data is available.");
    // An unknown number gives no value at all, not an empty text.
    EXPECT_FALSE(systemErrorText(0x7FFF1234).has_value());
}

TEST(Error, SystemTextsAreOneLineAndOnlyForSystemNumbers) {
    for (const std::uint32_t code : {ErrorFileNotFound, ErrorAccessDenied, ErrorInvalidParameter,
                                     ErrorModNotFound, ErrorProcNotFound, ErrorMoreData}) {
        const auto text = systemErrorText(code);
        ASSERT_TRUE(text.has_value()) << code;
        EXPECT_FALSE(text->empty()) << code;
        EXPECT_LE(text->size(), 1000u) << code;
        EXPECT_EQ(text->find_first_of(L"\r\n"), std::wstring::npos) << code;
    }
    // Bit 29 marks application-defined numbers, which no system message table holds.
    EXPECT_FALSE(systemErrorText(0x20000000u | 4711u).has_value());
}

TEST(Error, FailedCallsReportWin32Numbers) {
    EXPECT_EQ(loadLibrary("no-such-library.dll"), nullptr);
    EXPECT_EQ(lastError(), ErrorModNotFound);
    // A made-up value, not a handle from any call here.
    EXPECT_FALSE(closeHandle(reinterpret_cast<Handle>(0x7FF0)));
    EXPECT_EQ(lastError(), ErrorInvalidHandle);
    EXPECT_FALSE(isValidHandle(nullptr));
    EXPECT_FALSE(isValidHandle(invalidHandle()));
}

} // namespace
} // namespace vx::os
