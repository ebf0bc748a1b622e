// The virtual displays the core makes for its source provider: built from a display
// configuration, they show its mode and device information, and keep their own copy of it.
#include "core/entry/director/DisplaySources.h"
#include "core/entry/director/DisplayDeviceManager.h"
#include "core/entry/director/SourceConfiguration.h"
#include "core/entry/director/tests/ConfigurationTestAccess.h"
#include "core/entry/virtual/Source.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

namespace vx::tk::posixvxm {
namespace {

TEST(DisplaySources, ADisplayIsMadeFromItsConfigurationAndKeepsItsOwnCopy) {
    os::testing::ScopedSystemRoot root;
    ASSERT_TRUE(coreDisplayComponents().sources) << "the core has its own";

    // The display's mode is the preferred mode of its display configuration, not the record's
    // "mode" option.
    const auto withPreferredMode = [](SourceConfiguration& record, sys::DisplayMode mode) {
        std::unique_ptr<desktop::DisplayConfiguration> display = record.displayConfiguration();
        display->setPreferredMode(mode);
        record.setDisplayConfiguration(*display);
        SourceConfigurationTestAccess::setMode(record, {800, 600, 32, 60});
    };
    SourceConfiguration configuration;
    withPreferredMode(configuration, {1280, 720, 32, 60});
    configuration.setPreferredDisplayNumber(3);
    std::unique_ptr<dez::IConfigurableSource> made = createDisplaySource(configuration);
    auto* display = dynamic_cast<Source*>(made.get());
    ASSERT_NE(display, nullptr) << "the source is also the host's virtual display";

    // Changing the caller's record afterwards does not reach the display's copy.
    configuration.setPreferredDisplayNumber(4);
    std::unique_ptr<dez::Configuration> held = made->configuration();
    auto* heldDisplay = dynamic_cast<SourceConfiguration*>(held.get());
    ASSERT_NE(heldDisplay, nullptr);
    EXPECT_EQ(heldDisplay->preferredDisplayNumber(), 3);

    // Configured again, the display takes the new record and its mode.
    SourceConfiguration next;
    withPreferredMode(next, {1920, 1080, 32, 60});
    next.setPreferredDisplayNumber(3);
    made->setConfiguration(next);
    display->flush();
    EXPECT_EQ(display->getMode().width, 1920);
    held = made->configuration();
    EXPECT_EQ(
        dynamic_cast<SourceConfiguration&>(*held).displayConfiguration()->preferredMode().width,
        1920);
}

} // namespace
} // namespace vx::tk::posixvxm
