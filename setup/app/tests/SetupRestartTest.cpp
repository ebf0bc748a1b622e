#include "os/DisplayTesting.h"
#include "setup/app/tests/SetupWorld.h"

#include <gtest/gtest.h>

namespace vx::app::setupInstall {
namespace {

using SetupRestartTest = test::SetupWorld;

// The installer's restart leaves the user's programs the chance to save their work and keeps no
// shutdown privilege enabled after it.
TEST_F(SetupRestartTest, TheRestartClosesNoProgramByForceAndDropsThePrivilege) {
    if (!os::testing::failRestart(0))
        GTEST_SKIP() << "no model of the restart";
    ASSERT_TRUE(environment_.SystemSetupEnvironment::restartSystem());
    const std::vector<os::testing::RestartCall> calls = os::testing::restartCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].forceApplicationsClosed);
    EXPECT_FALSE(os::testing::shutdownPrivilegeEnabled());

    ASSERT_TRUE(os::testing::failRestart(5));
    EXPECT_FALSE(environment_.SystemSetupEnvironment::restartSystem());
    EXPECT_FALSE(os::testing::shutdownPrivilegeEnabled());
    os::testing::failRestart(0);
}

} // namespace
} // namespace vx::app::setupInstall
