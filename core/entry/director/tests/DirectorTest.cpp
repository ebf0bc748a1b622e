/*
 * Runs a real DirectorImpl against the doubles and checks starting, pairing, saving, DDC traffic
 * and stopping. The fixture's factories build the doubles and publish raw pointers to the latest
 * provider and display, while the director owns the objects. A test starts the director, adds a
 * viewer to the provider, then polls until the pairing is visible, since it need not be complete
 * when addViewer() returns. The published pointers have to be loaded again after a restart or a
 * new pairing.
 */
#include "core/entry/director/DDCManagerImpl.h"
#include "core/entry/director/DirectorImpl.h"
#include "core/entry/director/tests/ConfigurationTestAccess.h"
#include "core/entry/director/tests/DirectorDoubles.h"
#include "core/sys/option/RegistryDataStore.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace vx::tk::posixvxm {

struct DirectorImplTestAccess {
    static const sys::option::Composite& qualitySettings(const DirectorImpl& director) {
        return director.qualitySettings();
    }
    static bool isStarted(const DirectorImpl& director) { return director.isStarted(); }
};

namespace test {
namespace {

// Tests the condition first, so one that already holds costs no wait, then retries every 5 ms for
// up to 20 seconds. The steady clock keeps the limit independent of changes to the system time.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Counts itself in the fixture's counter, which must outlive it. That holds because each director
// is a local of the test body and is destroyed before the fixture.
class DeviceManagerDouble : public IDeviceManager {
public:
    explicit DeviceManagerDouble(std::atomic<int>& live) : live_(live) { ++live_; }
    ~DeviceManagerDouble() override { --live_; }

private:
    std::atomic<int>& live_;
};

class DirectorWorld : public ::testing::Test {
protected:
    // Members are initialised before this body runs, so the scoped system root is already in place
    // when the groups are cleared.
    DirectorWorld() { clearStoredGroups(); }
    DisplayComponents components() {
        DisplayComponents parts;
        parts.deviceManager = [this](const DeviceManagerArguments&) {
            return std::make_unique<DeviceManagerDouble>(deviceManagers);
        };
        // The expected limit of 14 is the number each test hands to the DirectorImpl constructor,
        // so changing one means changing the other.
        parts.viewerProvider = [this](const ViewerProviderArguments& arguments) {
            EXPECT_NE(arguments.deviceManager, nullptr);
            EXPECT_NE(arguments.nazoSettings, nullptr);
            EXPECT_EQ(arguments.pnpSettings, nullptr);
            EXPECT_EQ(arguments.viewerLimit, 14);
            auto provider = std::make_unique<ViewerProviderDouble>();
            // Stored before ownership passes to the director. The pointer is not cleared when the
            // provider is destroyed; it is only replaced when the factory runs again.
            viewers.store(provider.get());
            return provider;
        };
        // If makeDisplay() throws, lastDisplay keeps its former value.
        parts.sources = [this](const dez::Configuration& configuration) {
            auto display = makeDisplay(configuration);
            lastDisplay.store(dynamic_cast<DisplayDouble*>(display.get()));
            return display;
        };
        return parts;
    }
    // True once exactly one display is alive and its source leads to a viewer interface.
    // lastDisplay can still point at a destroyed display, so the live count is tested before the
    // pointer is handed to the helper; the order of the conditions matters.
    bool shown(DirectorImpl& director) {
        DisplayDouble* display = lastDisplay.load();
        ISourceViewerAssociationHelper* helper = director.getAssociationHelper();
        return display != nullptr && helper != nullptr && DisplayDouble::live() == 1 &&
               helper->viewerInterfaceFor(display) != nullptr;
    }

    os::testing::ScopedSystemRoot root;
    std::atomic<int> deviceManagers{0};
    std::atomic<ViewerProviderDouble*> viewers{nullptr};
    std::atomic<DisplayDouble*> lastDisplay{nullptr};
};

TEST_F(DirectorWorld, StartsPairsStopsAndStartsAgain) {
    DirectorImpl director(14, nullptr, nullptr, components());
    EXPECT_EQ(deviceManagers.load(), 1);
    // Stopping and reloading must be tolerated before the first start. The quality settings are
    // empty because the fixture cleared the stored groups.
    director.stop();
    director.reloadConfiguration();
    EXPECT_EQ(director.getDdcManager(), nullptr);
    EXPECT_TRUE(DirectorImplTestAccess::qualitySettings(director).children().empty());

    director.start();
    ASSERT_NE(director.getDdcManager(), nullptr);
    // A second start must not disturb the first: shown() below accepts one live display, not two.
    director.start();
    viewers.load()->addViewer("A", "MON", true);
    ASSERT_TRUE(eventually([&] { return shown(director); }));
    EXPECT_EQ(lastDisplay.load()->sourceConfiguration().preferredDisplayNumber(), 0);

    // A changed content hint saves the pairings.
    viewers.load()->contentHintChanged();
    // The stored path contains MON, the monitor's identity, and not the viewer's name A, so the
    // saved record belongs to the monitor.
    ASSERT_TRUE(eventually([] {
        sys::option::RegistryDataStore group("VextrelManager\\Configurations\\MON\\Source", false);
        return group.get("preferredDisplayNumber").text == "0";
    }));
    director.reloadConfiguration();

    // Copied into a string because the display that holds the text is destroyed by the removal
    // that follows.
    const std::string id =
        desktop::SourceConfigurationTestAccess::idText(lastDisplay.load()->sourceConfiguration());
    viewers.load()->removeViewer("A");
    // Waiting for the old display to go is needed before adding the viewer again; otherwise
    // shown() could succeed on the old one and the identifier comparison would prove nothing.
    ASSERT_TRUE(eventually([] { return DisplayDouble::live() == 0; }));
    viewers.load()->addViewer("A", "MON", true);
    ASSERT_TRUE(eventually([&] { return shown(director); }));
    // Found again from what was saved.
    EXPECT_EQ(
        desktop::SourceConfigurationTestAccess::idText(lastDisplay.load()->sourceConfiguration()),
        id);

    director.stop();
    director.stop();
    EXPECT_EQ(director.getDdcManager(), nullptr);
    EXPECT_EQ(director.getAssociationHelper(), nullptr);
    // Checked without polling: stop() must have destroyed the displays by the time it returns.
    EXPECT_EQ(DisplayDouble::live(), 0);

    director.start();
    viewers.load()->addViewer("A", "MON", true);
    ASSERT_TRUE(eventually([&] { return shown(director); }));
    // The device manager made by the constructor is still the only one after a stop and a second
    // start.
    EXPECT_EQ(deviceManagers.load(), 1);
}

TEST_F(DirectorWorld, DdcReachesTheMonitorOfThePairedViewer) {
    DirectorImpl director(14, nullptr, nullptr, components());
    director.start();
    viewers.load()->addViewer("A", "MON", true);
    ASSERT_TRUE(eventually([&] { return shown(director); }));
    DDCManager& ddc = *director.getDdcManager();
    DisplayDouble& display = *lastDisplay.load();
    MonitorDouble& monitor = viewers.load()->monitor;

    std::array<std::uint8_t, 200> buffer{};
    // Each byte holds its own index, so a byte that was not touched can be recognised later.
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<std::uint8_t>(i);
    // Of the 100 bytes offered, 64 reach the monitor, the last being index 63, and the write still
    // reports success.
    EXPECT_TRUE(ddc.write(display, buffer.data(), 100));
    ASSERT_EQ(monitor.written.size(), 1u);
    EXPECT_EQ(monitor.written[0].size(), 64u);
    EXPECT_EQ(monitor.written[0][63], 63);

    // The request carries the caller's ten bytes 0 to 9 to the monitor, and the reply replaces
    // just those: buffer[9] becomes 0xA9 while buffer[10] keeps 10.
    EXPECT_TRUE(ddc.read(display, buffer.data(), 10));
    EXPECT_EQ(monitor.readRequests[0], std::vector<std::uint8_t>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(buffer[9], 0xA9);
    EXPECT_EQ(buffer[10], 10);

    // A read of 200 is also cut to 64 bytes, so buffer[63] becomes 0xDF and buffer[64] keeps its
    // 64.
    EXPECT_TRUE(ddc.read(display, buffer.data(), 200));
    EXPECT_EQ(buffer[63], 0xA0 + 63);
    EXPECT_EQ(buffer[64], 64);

    // The monitor fills its block even when it refuses, so the surviving 0x55 shows that a failed
    // read is not copied back to the caller.
    monitor.answer = false;
    buffer[0] = 0x55;
    EXPECT_FALSE(ddc.read(display, buffer.data(), 4));
    EXPECT_EQ(buffer[0], 0x55);

    viewers.load()->removeViewer("A");
    ASSERT_TRUE(eventually(
        [&] { return director.getAssociationHelper()->viewerForSource(&display) == nullptr; }));
}

TEST_F(DirectorWorld, WithoutAViewerProviderItStaysStopped) {
    // Written before the director exists, so the single child found afterwards shows that the
    // constructor itself loads the stored quality settings.
    sys::option::RegistryDataStore("VextrelManager", false)
        .child("QualitySettings", true)
        ->set("Other", "1", sys::option::Program);
    DirectorImpl director(14, nullptr, nullptr, DisplayComponents{});
    EXPECT_EQ(DirectorImplTestAccess::qualitySettings(director).children().size(), 1u);
    // With empty components there is no provider factory to call; start() must return without
    // throwing and leave the director stopped.
    director.start();
    EXPECT_FALSE(DirectorImplTestAccess::isStarted(director));
    EXPECT_EQ(director.getDdcManager(), nullptr);
}

} // namespace
} // namespace test
} // namespace vx::tk::posixvxm
