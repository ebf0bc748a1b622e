/*
 * Runs the hub queries, the device finder and the device property reads against devices seeded
 * into the platform layer's device model. A test seeds its devices, opens them through
 * DeviceInfoSet or USBDeviceFinder and compares the answers with what was seeded. The model is
 * shared by the whole process, so the tests reset it before seeding and again when they finish.
 * Where the model refuses a device, the test is skipped with the model's reason.
 */
#include "core/platform/devinfo/HubQueries.h"
#include "core/platform/devinfo/DeviceInfoSet.h"
#include "core/platform/devinfo/GuidFunctions.h"
#include "core/platform/devinfo/USBDeviceFinder.h"
#include "core/platform/devinfo/tests/DeviceSeeds.h"
#include "core/sys/tests/engines/EngineTestSupport.h"
#include "os/DeviceTesting.h"

#include <gtest/gtest.h>

namespace vx::sys::win32::device {
namespace {

using Bytes = std::vector<std::uint8_t>;

const GUID widgetGuid = {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};

// Builds the 18 bytes of a USB device descriptor. Vendor and product go in low byte first, so
// 0x2E7A becomes 7A 2E. The serial argument is the index of a string descriptor and not the text
// itself; 0 means that there is none.
Bytes deviceDescriptor(std::uint8_t cls, std::uint16_t vid, std::uint16_t pid,
                       std::uint8_t serial) {
    return {18,
            1,
            0,
            2,
            cls,
            0,
            0,
            64,
            static_cast<std::uint8_t>(vid),
            static_cast<std::uint8_t>(vid >> 8),
            static_cast<std::uint8_t>(pid),
            static_cast<std::uint8_t>(pid >> 8),
            0,
            1,
            1,
            2,
            serial,
            1};
}

// Widens each character to a two-byte unit with a zero high byte. The length counts its own two
// header bytes, so "SN42" gives 2 + 2 * 4 = 10. It has to fit one byte, which limits the text to
// 126 characters.
Bytes stringDescriptor(const std::string& text) {
    Bytes bytes{static_cast<std::uint8_t>(2 + 2 * text.size()), 3};
    for (char c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c));
        bytes.push_back(0);
    }
    return bytes;
}

// The total of 27 is three descriptors of 9 bytes. The interfaces are numbered 0 and 2, with
// string indexes 4 and 5, so a result keyed by position instead of interface number would show up.
Bytes twoInterfaceConfiguration() {
    Bytes bytes{9, 2, 27, 0, 2, 1, 0, 0x80, 50};
    bytes.insert(bytes.end(), {9, 4, 0, 0, 0, 0xFF, 0, 0, 4});
    bytes.insert(bytes.end(), {9, 4, 2, 0, 0, 0xFF, 0, 0, 5});
    return bytes;
}

// Gives each test a model that holds one hub with one port, whose device has a serial number and
// two named interfaces.
class HubQueries : public ::testing::Test {
protected:
    void SetUp() override {
        os::testing::resetDeviceModel();
        os::testing::SeedDevice hub = test::deviceWithInterface(
            "USB\\ROOT_HUB30\\1", usbHubInterfaceGuid, "\\\\?\\usb#root_hub30#1");
        os::testing::SeedHubPort port;
        port.deviceDescriptor = deviceDescriptor(0xEF, 0x2E7A, 0x0100, 3);
        // The keys are the indexes that the other descriptors refer to: 3 from the device
        // descriptor, 4 and 5 from the interfaces.
        port.stringDescriptors[3] = stringDescriptor("SN42");
        port.stringDescriptors[4] = stringDescriptor("Display");
        port.stringDescriptors[5] = stringDescriptor("Audio");
        port.configuration = twoInterfaceConfiguration();
        hub.hubPorts.push_back(port);
        seeded_ = os::testing::addDevice(hub);
    }
    void TearDown() override { os::testing::resetDeviceModel(); }

    // Whether the model took the hub. The tests check it first, because without the hub their
    // assertions would fail instead of being skipped.
    bool seeded_ = false;
};

TEST_F(HubQueries, PortsAreAskedByConnectionIndexAndDescribeTheirDevice) {
    if (!seeded_) {
        GTEST_SKIP() << os::testing::deviceModelUnsupportedReason();
    }
    const auto set = DeviceInfoSet::usbHubs();
    const auto hub = set.hubAt(0);
    ASSERT_FALSE(hub.isEmpty());
    // An index past the last hub answers an empty device, which is how a caller finds the end of
    // the set.
    EXPECT_TRUE(set.hubAt(1).isEmpty());
    EXPECT_EQ(hub.getInstanceId(), "USB\\ROOT_HUB30\\1");
    const auto handle = hub.openHub();
    ASSERT_TRUE(handle.isValid());
    EXPECT_EQ(getHubPortCount(handle.get()), 1u);
    // Ports are asked for from 0 while connection indexes count from 1, so port 0 reports
    // connection 1.
    const auto port = getNodeConnection(handle.get(), 0);
    EXPECT_EQ(port.hub(), handle.get());
    EXPECT_EQ(port.connectionIndex(), 1u);
    EXPECT_EQ(port.vendorId(), 0x2E7A);
    EXPECT_EQ(port.productId(), 0x0100);
    EXPECT_EQ(port.deviceClass(), 0xEF);
    EXPECT_FALSE(port.deviceIsHub());
    EXPECT_EQ(port.getStringDescriptor(port.serialNumberIndex()), "SN42");
    EXPECT_EQ(port.getInterfaceNames(),
              (std::map<std::uint32_t, std::string>{{0, "Display"}, {2, "Audio"}}));
    // The hub has a single port, so port 1 does not exist. The result then carries no hub handle,
    // and a string request on it has to give an empty text.
    const auto missing = getNodeConnection(handle.get(), 1);
    EXPECT_EQ(missing.hub(), nullptr);
    EXPECT_EQ(missing.getStringDescriptor(3), "");
}

TEST(HubPortCount, DependsOnTheNodeType) {
    struct Case {
        std::uint8_t nodeType;
        std::uint32_t interfaces;
        std::size_t ports;
        std::uint32_t expected;
    };
    // Type 0 counts the ports and gives 3, type 1 counts the interfaces and gives 5. Type 2 gives
    // 0 although both numbers are set.
    const Case cases[] = {{0, 0, 3, 3}, {1, 5, 0, 5}, {2, 5, 3, 0}};
    for (const auto& c : cases) {
        // Without the reset the hub of the previous case would still be in the model, and hubAt(0)
        // could answer that one.
        os::testing::resetDeviceModel();
        os::testing::SeedDevice hub =
            test::deviceWithInterface("USB\\HUB", usbHubInterfaceGuid, "\\\\?\\hub");
        hub.hubNodeType = c.nodeType;
        hub.hubInterfaceCount = c.interfaces;
        hub.hubPorts.resize(c.ports);
        if (!os::testing::addDevice(hub)) {
            GTEST_SKIP() << os::testing::deviceModelUnsupportedReason();
        }
        // The set and the device are temporaries that end with this statement, so the handle has
        // to stay usable without them.
        const auto handle = DeviceInfoSet::usbHubs().hubAt(0).openHub();
        EXPECT_EQ(getHubPortCount(handle.get()), c.expected) << int(c.nodeType);
    }
    os::testing::resetDeviceModel();
    EXPECT_EQ(getHubPortCount(nullptr), 0u);
}

TEST_F(HubQueries, AConfigurationThatGrowsBetweenRequestsNamesNothing) {
    if (!seeded_) {
        GTEST_SKIP() << os::testing::deviceModelUnsupportedReason();
    }
    // The hub seeded by SetUp is removed, so that hubAt(0) finds the one whose configuration
    // grows.
    os::testing::resetDeviceModel();
    os::testing::SeedDevice hub =
        test::deviceWithInterface("USB\\HUB", usbHubInterfaceGuid, "\\\\?\\hub");
    os::testing::SeedHubPort port;
    port.deviceDescriptor = deviceDescriptor(0xEF, 1, 2, 0);
    port.stringDescriptors[4] = stringDescriptor("Display");
    port.stringDescriptors[5] = stringDescriptor("Audio");
    port.configuration = twoInterfaceConfiguration();
    port.grownConfiguration = twoInterfaceConfiguration();
    // The grown configuration declares 40 bytes instead of 27 and is padded with zeros to that
    // size. Both interface descriptors are still intact in it, yet no names are expected.
    port.grownConfiguration[2] = 40;
    port.grownConfiguration.resize(40, 0);
    hub.hubPorts.push_back(port);
    ASSERT_TRUE(os::testing::addDevice(hub));
    const auto handle = DeviceInfoSet::usbHubs().hubAt(0).openHub();
    EXPECT_TRUE(getNodeConnection(handle.get(), 0).getInterfaceNames().empty());
}

TEST(USBDeviceFinder, ListsUpperCasedPathsAndSkipsDevicesWithoutOne) {
    os::testing::resetDeviceModel();
    // With an empty model the search gives an empty list.
    EXPECT_TRUE(USBDeviceFinder(widgetGuid).find().empty());
    os::testing::SeedDevice named =
        test::deviceWithInterface("USB\\A", widgetGuid, "\\\\?\\usb#vid_2e7a#a");
    // The copy differs in its instance id and in its empty interface path. It should be left out
    // of the result without stopping the search.
    os::testing::SeedDevice unnamed = named;
    unnamed.instanceId = "USB\\B";
    unnamed.interfaces[0].path = "";
    if (!os::testing::addDevice(named) || !os::testing::addDevice(unnamed)) {
        GTEST_SKIP() << os::testing::deviceModelUnsupportedReason();
    }
    // Clearing the log here means that the single error counted below comes from the search that
    // follows.
    test::clearLines();
    EXPECT_EQ(USBDeviceFinder(widgetGuid).find(),
              (std::vector<std::string>{"\\\\?\\USB#VID_2E7A#A"}));
    EXPECT_EQ(test::linesWith("ERROR", "no readable interface path").size(), 1u);
    os::testing::resetDeviceModel();
}

TEST(DeviceInfo, ReadsPropertiesAndIdentifiersOrAnswersEmpty) {
    os::testing::resetDeviceModel();
    // The parent gets no interface, so a set chosen by widgetGuid holds the child alone and index
    // 1 is empty.
    os::testing::SeedDevice parent;
    parent.instanceId = "USB\\VID_2E7A&PID_0100\\SN42";
    os::testing::SeedDevice child =
        test::deviceWithInterface("USB\\VID_2E7A&PID_0100&MI_02\\7&1", widgetGuid, "\\\\?\\child");
    child.parentInstanceId = parent.instanceId;
    // The property holds two texts, and registryPropertyText is expected to return the first.
    child.properties[os::devices::PropertyHardwareId] =
        os::testing::multiText({"USB\\VID_2E7A&PID_0100&MI_02", "USB\\CLASS_FF"});
    // An empty friendly name and a manufacturer that was never seeded should both read as false,
    // and neither should be logged as an error.
    child.properties[os::devices::PropertyFriendlyName] = {};
    if (!os::testing::addDevice(parent) || !os::testing::addDevice(child)) {
        GTEST_SKIP() << os::testing::deviceModelUnsupportedReason();
    }
    const auto set = DeviceInfoSet::getClassDevices(true, widgetGuid);
    const auto device = set.deviceAt(0);
    ASSERT_FALSE(device.isEmpty());
    EXPECT_TRUE(set.deviceAt(1).isEmpty());
    EXPECT_EQ(device.registryPropertyText(os::devices::PropertyHardwareId),
              "USB\\VID_2E7A&PID_0100&MI_02");
    EXPECT_EQ(instanceIdOf(device.getParent()), parent.instanceId);
    test::clearLines();
    std::vector<std::uint8_t> bytes;
    EXPECT_FALSE(device.registryProperty(os::devices::PropertyFriendlyName, bytes));
    EXPECT_FALSE(device.registryProperty(os::devices::PropertyManufacturer, bytes));
    EXPECT_TRUE(test::linesWith("ERROR", "").empty());
    // A default-constructed DeviceInfo belongs to no set, so its queries have to give fixed
    // answers.
    EXPECT_EQ(DeviceInfo().getInstanceId(), "Unknown");
    EXPECT_EQ(DeviceInfo().getParent(), 0u);
    EXPECT_FALSE(DeviceInfo().getInterface(widgetGuid, 0).isValid());
    os::testing::resetDeviceModel();
}

} // namespace
} // namespace vx::sys::win32::device
