/*
 * Resets the security model before and after a case, or skips it where the platform gives a
 * reason.
 */
#include "os/tests/SecurityModelFixture.h"

#include "os/Testing.h"

namespace vx::os::tests {

void SecurityModelTest::SetUp() {
    if (!testing::unsupportedReason().empty())
        GTEST_SKIP() << testing::unsupportedReason();
    testing::resetSecurityModel();
}

// GoogleTest runs this after a skip in SetUp too.
void SecurityModelTest::TearDown() {
    testing::resetSecurityModel();
}

} // namespace vx::os::tests
