#include "os/Error.h"
#include "os/ErrorText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vx::os {
namespace {

// Only atomics run between setting and reading the numbers: any system call could change the
// calling thread's last error on Windows.
TEST(LastError, BelongsToTheCallingThread) {
    std::atomic<int> step{0};
    std::uint32_t seenByOther = 0;
    std::thread other([&] {
        setLastError(ErrorAccessDenied);
        step = 1;
        while (step.load() != 2) {
        }
        seenByOther = lastError();
    });
    while (step.load() != 1) {
    }
    setLastError(ErrorFileNotFound);
    step = 2;
    const std::uint32_t seenHere = lastError();
    other.join();
    EXPECT_EQ(seenHere, ErrorFileNotFound);
    EXPECT_EQ(seenByOther, ErrorAccessDenied);
}

TEST(ErrorText, GivesOneLineTextsForKnownNumbersAndNothingForOthers) {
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

} // namespace
} // namespace vx::os
