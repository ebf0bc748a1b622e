/*
 * Checks that a GuardedBuffer's last byte is writable and that reading one byte further, index 100
 * of 100, ends the process.
 */
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vx::os::testing {
namespace {

TEST(GuardedBuffer, EndsRightBeforeAnInaccessiblePage) {
    GuardedBuffer buffer(100);
    if (buffer.data() == nullptr)
        GTEST_SKIP() << unsupportedReason();
    std::memset(buffer.data(), 0xAB, buffer.size());
    EXPECT_EQ(buffer.data()[99], 0xAB);
    EXPECT_DEATH({ [[maybe_unused]] volatile unsigned char past = buffer.data()[100]; }, "");
}

} // namespace
} // namespace vx::os::testing
