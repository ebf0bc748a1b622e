/*
 * Checks the controllers of the desktop compositor and of the vxkmd driver against modelled
 * services and a registry. SetUp installs both services as running, and the tests then obtain
 * controllers from the factories. Results are read back from three places: the controller's return
 * values, the registry, and the list of requests the service model received.
 */
#include "setup/support/driverinstaller/DwmController.h"
#include "setup/support/driverinstaller/VxkmdController.h"

#include "core/sys/errors/Exceptions.h"
#include "core/sys/win32/WindowsVersion.h"
#include "os/Registry.h"
#include "os/Testing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vx::sys::win32 {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class DriverControllersTest : public ::testing::Test {
protected:
    void SetUp() override {
        os::testing::ModelServiceState running;
        running.currentState = os::service::Running;
        // The first installation doubles as the test for a service model: without one the test is
        // skipped, whereas a failure of the second installation is an error.
        if (!os::testing::installModelService("uxsms", os::service::AutoStart, running))
            GTEST_SKIP() << "no service model: " << os::testing::unsupportedReason();
        ASSERT_TRUE(os::testing::installModelService("vxkmd", os::service::BootStart, running));
    }

    static std::uint32_t currentUserNumber(const char* name) {
        os::registry::OwnedKey key;
        // Stays in place when the key cannot be opened, so a missing key is not mistaken for the
        // settings 0, 1 or 2.
        std::uint32_t number = 0xFFFFFFFF;
        std::uint32_t size = sizeof(number);
        if (os::registry::openKey(os::registry::hiveKey(os::registry::Hive::CurrentUser),
                                  "Software\\Microsoft\\Windows\\DWM", os::registry::KeyRead,
                                  key.receive()) == 0)
            os::registry::queryValue(key.get(), name, nullptr, &number, &size);
        return number;
    }
    // Takes raw bytes rather than a number so that a test can store a value of the wrong length. A
    // failed ASSERT leaves only this helper, not the calling test.
    static void setDeleteFlag(const std::vector<std::uint8_t>& data) {
        os::registry::OwnedKey key;
        ASSERT_EQ(os::registry::openKey(os::registry::hiveKey(os::registry::Hive::LocalMachine),
                                        "SYSTEM\\CurrentControlSet\\Services\\vxkmd",
                                        os::registry::KeyAllAccess, key.receive()),
                  0u);
        ASSERT_EQ(os::registry::setValue(key.get(), "DeleteFlag", os::registry::RegDword,
                                         data.data(), static_cast<std::uint32_t>(data.size())),
                  0u);
    }

    // Being a member, it is in place before SetUp installs the services and lasts until after
    // TearDown.
    os::testing::ScopedSystemRoot root_;
};

// Both calls report false and no request may reach the service.
TEST_F(DriverControllersTest, FromWindows8OnTheCompositorIsLeftAlone) {
    const auto controller = createDwmController(Windows81);
    EXPECT_FALSE(controller->stop());
    EXPECT_FALSE(controller->start());
    EXPECT_THAT(os::testing::modelServiceRequests("uxsms"), IsEmpty());
}

TEST_F(DriverControllersTest, OnWindows7SwitchingCompositionWritesTheUserSettingsAndRestarts) {
    os::registry::OwnedKey key;
    ASSERT_EQ(os::registry::createKey(os::registry::hiveKey(os::registry::Hive::CurrentUser),
                                      "Software\\Microsoft\\Windows\\DWM",
                                      os::registry::KeyAllAccess, false, key.receive()),
              0u);
    const auto controller = createDwmController(Windows7);
    EXPECT_TRUE(controller->disableComposition());
    EXPECT_EQ(currentUserNumber("Composition"), 0u);
    EXPECT_EQ(currentUserNumber("CompositionPolicy"), 2u);
    // Control code 1 is the stop request, so the service is stopped and then started again.
    EXPECT_THAT(os::testing::modelServiceRequests("uxsms"), ElementsAre("control 1", "start"));
    EXPECT_TRUE(controller->enableComposition());
    EXPECT_EQ(currentUserNumber("Composition"), 1u);
}

TEST_F(DriverControllersTest, TheDriverServiceIsMarkedForDeletionByANonZeroFlag) {
    const auto controller = createVxkmdController();
    EXPECT_FALSE(controller->isMissing());
    EXPECT_FALSE(controller->isMarkedForDeletion());
    setDeleteFlag({1, 0, 0, 0});
    EXPECT_TRUE(controller->isMarkedForDeletion());
    setDeleteFlag({0, 0, 0, 0});
    EXPECT_FALSE(controller->isMarkedForDeletion());
    // Eight bytes do not count as a flag although the first is 1: the value must have the size of
    // a 32-bit number.
    setDeleteFlag({1, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_FALSE(controller->isMarkedForDeletion());
    // Start type 0 is the boot start given in SetUp.
    EXPECT_EQ(controller->startType(), 0);
    EXPECT_EQ(controller->state(), service::Running);
    EXPECT_TRUE(controller->remove());
    // The mark is back after remove, although the flag last written by the test did not count.
    EXPECT_TRUE(controller->isMarkedForDeletion());
}

TEST_F(DriverControllersTest, AMissingLoaderServiceFailsTheFactory) {
    // SetUp installs no loader service, so the factory throws instead of returning a controller
    // that reports it missing.
    EXPECT_THROW(createVxkmdLdrController(), SystemMessageException);
    // A running vxkmd service alone does not make the device present.
    EXPECT_FALSE(isVxkmdDevicePresent());
}

} // namespace
} // namespace vx::sys::win32
