/*
 * Fills a guarded buffer to its last byte and checks that writing one byte further ends the
 * process.
 */
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace vx::os::testing {
namespace {

TEST(GuardedBuffer, EndsRightBeforeAnInaccessiblePage) {
    GuardedBuffer buffer(100);
    if (buffer.data() == nullptr)
        GTEST_SKIP() << unsupportedReason();
    ASSERT_EQ(buffer.size(), 100u);
    std::memset(buffer.data(), 0x5A, buffer.size());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data() + buffer.size()) % 4096, 0u);
    // Volatile keeps the compiler from dropping a store that nothing reads back.
    volatile unsigned char* pastTheEnd = buffer.data() + buffer.size();
    EXPECT_DEATH(*pastTheEnd = 1, "");
}

} // namespace
} // namespace vx::os::testing
