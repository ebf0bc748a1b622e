#include "os/Error.h"
#include "os/DynamicLibrary.h"
#include "os/ErrorText.h"
#include "os/Handle.h"

#include <gtest/gtest.h>

#include <thread>

namespace vx::os {
namespace {

TEST(Error, LastErrorBelongsToTheCallingThread) {
    setLastError(ErrorAccessDenied);
    std::thread([] {
        EXPECT_EQ(lastError(), 0u);
        setLastError(ErrorFileNotFound);
    }).join();
    EXPECT_EQ(lastError(), ErrorAccessDenied);
}

TEST(Error, SystemTextsOfTheNumbersTheCoreQuotes) {
    EXPECT_EQ(systemErrorText(ErrorFileNotFound), L"The system cannot find the file specified.");
    EXPECT_EQ(systemErrorText(ErrorMoreData), L"More data is available.");
    EXPECT_FALSE(systemErrorText(0x7FFF1234).has_value());
}

TEST(Error, FailedCallsReportWin32Numbers) {
    EXPECT_EQ(loadLibrary("no-such-library.dll"), nullptr);
    EXPECT_EQ(lastError(), ErrorModNotFound);
    EXPECT_FALSE(closeHandle(reinterpret_cast<Handle>(0x7FF0)));
    EXPECT_EQ(lastError(), ErrorInvalidHandle);
    EXPECT_FALSE(isValidHandle(nullptr));
    EXPECT_FALSE(isValidHandle(invalidHandle()));
}

} // namespace
} // namespace vx::os
