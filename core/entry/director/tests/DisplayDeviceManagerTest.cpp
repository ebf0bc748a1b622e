// The display components the core installs: the device manager of all generations, built as
// the director builds it, serves the viewers' three interfaces.
#include "core/entry/director/DisplayDeviceManager.h"
#include "core/entry/director/DirectorImpl.h"
#include "core/sys/errors/Exceptions.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

namespace vx::tk::posixvxm {
namespace {

// Calls the installed factory directly first, to examine the manager's interfaces with no adapter
// present, and then lets a director use the same components.
TEST(CoreDisplayComponents, TheDeviceManagerServesTheViewersAndTheDirectorBuildsIt) {
    os::testing::ScopedSystemRoot root;
    const DisplayComponents components = coreDisplayComponents();
    ASSERT_TRUE(components.deviceManager) << "the core installs its own";
    ASSERT_TRUE(components.viewerProvider);

    sys::MessageQueue messages;
    sys::PowerChangeNotifierHub hub;
    sys::option::Composite quality("QualitySettings", "");
    DeviceManagerArguments arguments;
    arguments.qualitySettings = &quality;
    arguments.messageQueue = &messages;
    arguments.powerHub = &hub;
    std::unique_ptr<IDeviceManager> manager = components.deviceManager(arguments);
    auto* viewers = dynamic_cast<viewer::nazo::ViewerDeviceManager*>(manager.get());
    ASSERT_NE(viewers, nullptr);
    // Starts with a leftover entry to show that availableDevices() replaces the list's contents
    // and does not merely append to them.
    std::vector<std::string> ids{"stale"};
    viewers->locator().availableDevices(ids);
    EXPECT_TRUE(ids.empty()) << "no adapter has arrived";
    EXPECT_FALSE(viewers->controlFactory().create(nazo::NazoId("USB_absent", 0), false));
    EXPECT_NO_THROW(viewers->powerControl().suspend());
    EXPECT_NO_THROW(viewers->powerControl().resume());
    manager.reset();

    // The message queue is mandatory: without it the factory throws instead of returning a manager
    // that cannot work.
    arguments.messageQueue = nullptr;
    EXPECT_THROW(components.deviceManager(arguments), sys::InternalError);

    // The hub and queue are declared earlier, so they outlive the director that receives their
    // addresses. Stopping it without a start must not throw.
    DirectorImpl director(14, &hub, &messages, components);
    EXPECT_NO_THROW(director.stop());
}

} // namespace
} // namespace vx::tk::posixvxm
