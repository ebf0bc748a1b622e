/*
 * Runs the real property getter, property setter and hub search against a seeded device model. The
 * fixture adds a USB parent and its audio function, which the getter reads and the setter writes;
 * the hub test adds hubs whose ports carry hand-made descriptors. The model is shared state, so it
 * is reset before and after each fixture test. Where seeding is not supported, those tests skip
 * themselves.
 */
#include "core/platform/branding/DevicePropertyGetter.h"
#include "core/platform/branding/DevicePropertySetter.h"
#include "core/platform/branding/UsbHubInterfaceNameGetter.h"
#include "core/platform/devinfo/DeviceInfoSet.h"
#include "core/platform/devinfo/GuidFunctions.h"
#include "core/platform/devinfo/tests/DeviceSeeds.h"
#include "core/sys/assert/AssertRecorder.h"
#include "core/sys/tests/engines/EngineTestSupport.h"
#include "os/DeviceTesting.h"

#include <gtest/gtest.h>

namespace vx::tk::branding {
namespace {

namespace dev = os::devices;
using Bytes = std::vector<std::uint8_t>;

const GUID audioGuid = {
    0x6994AD04, 0x93EF, 0x11D0, {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

// Keeps NUL bytes, so the comparisons below also check the terminator stored with a value.
std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

class DeviceProperties : public ::testing::Test {
protected:
    void SetUp() override {
        os::testing::resetDeviceModel();
        os::testing::SeedDevice parent;
        parent.instanceId = "USB\\VID_2E7A&PID_0100\\SN42";
        os::testing::SeedDevice audio =
            sys::test::deviceWithInterface("USB\\VID_2E7A&PID_0100&MI_02\\7&2", audioGuid,
                                           "\\\\?\\usb#vid_2e7a&pid_0100&mi_02#7&2");
        // This link is what parentInstanceId has to follow from the function to the whole adapter.
        audio.parentInstanceId = parent.instanceId;
        audio.properties[dev::PropertyHardwareId] =
            os::testing::multiText({"USB\\VID_2E7A&PID_0100&MI_02", "USB\\CLASS_01"});
        // An old description, there to show that an empty new one leaves it alone.
        audio.properties[dev::PropertyDeviceDescription] = {'o', 'l', 'd', 0};
        // The parent is added first, as the audio function refers to it; if either fails, seeded_
        // stays false and the tests skip.
        seeded_ = os::testing::addDevice(parent) && os::testing::addDevice(audio);
        audioId_ = audio.instanceId;
    }
    void TearDown() override { os::testing::resetDeviceModel(); }

    bool seeded_ = false;
    std::string audioId_;
};

TEST_F(DeviceProperties, TheGetterReadsTheSelectedDevicesParentAndHardwareId) {
    if (!seeded_) {
        GTEST_SKIP() << os::testing::deviceModelUnsupportedReason();
    }
    DevicePropertyGetter getter;
    // Differs in letter case from the seeded path, which the lookup must ignore.
    getter.selectDevice("\\\\?\\USB#VID_2E7A&PID_0100&MI_02#7&2", audioGuid);
    EXPECT_EQ(getter.parentInstanceId(), "USB\\VID_2E7A&PID_0100\\SN42");
    // The property holds two identifiers, and the first, the one with the interface number, is
    // returned.
    EXPECT_EQ(getter.hardwareId(), "USB\\VID_2E7A&PID_0100&MI_02");
    EXPECT_TRUE(getter.isMakersDevice());
    // Selecting an unknown path must also clear what the earlier selection found.
    getter.selectDevice("\\\\?\\nothing", audioGuid);
    EXPECT_EQ(getter.hardwareId(), "");
    EXPECT_EQ(getter.parentInstanceId(), "Unknown");
    EXPECT_FALSE(getter.isMakersDevice());
}

// Without a selection both reads return their fallback and raise one assertion each, hence the
// count of 2.
TEST(DevicePropertyGetter, AsksForASelectionFirst) {
    sys::assertion::AssertRecorder asserts;
    DevicePropertyGetter getter;
    EXPECT_EQ(getter.hardwareId(), "");
    EXPECT_EQ(getter.parentInstanceId(), "Unknown");
    EXPECT_EQ(asserts.count(), 2u);
}

TEST_F(DeviceProperties, TheSetterWritesSanitisedNamesAndReportsEachFailure) {
    if (!seeded_) {
        GTEST_SKIP() << os::testing::deviceModelUnsupportedReason();
    }
    DevicePropertySetter setter;
    const std::string path = "\\\\?\\USB#VID_2E7A&PID_0100&MI_02#7&2";
    EXPECT_TRUE(setter.setProperties(path, audioGuid, {"Vextrel\\Audio\x01", "", ""}));
    Bytes bytes;
    ASSERT_TRUE(os::testing::deviceProperty(audioId_, dev::PropertyFriendlyName, bytes));
    // Thirteen characters and the terminating NUL make 14: the backslash became "_" and the
    // control character is gone.
    EXPECT_EQ(text(bytes), std::string("Vextrel_Audio", 14));
    ASSERT_TRUE(os::testing::deviceProperty(audioId_, dev::PropertyManufacturer, bytes));
    // The empty manufacturer was written, as a lone terminator.
    EXPECT_EQ(text(bytes), std::string("\0", 1));
    ASSERT_TRUE(os::testing::deviceProperty(audioId_, dev::PropertyDeviceDescription, bytes));
    EXPECT_EQ(text(bytes), std::string("old\0", 4));

    // Makes just the friendly name fail, to show that the result turns false while the
    // manufacturer and the description are still written.
    os::testing::failPropertyWrites(dev::PropertyFriendlyName, 5);
    sys::test::clearLines();
    EXPECT_FALSE(setter.setProperties(path, audioGuid, {"Name", "Vextrel", "Desc"}));
    EXPECT_EQ(sys::test::linesWith("WARN", "writing property 12").size(), 1u);
    ASSERT_TRUE(os::testing::deviceProperty(audioId_, dev::PropertyManufacturer, bytes));
    EXPECT_EQ(text(bytes), std::string("Vextrel\0", 8));
    ASSERT_TRUE(os::testing::deviceProperty(audioId_, dev::PropertyDeviceDescription, bytes));
    EXPECT_EQ(text(bytes), std::string("Desc\0", 5));
}

// The first byte is the length of the whole descriptor, two bytes of header and two for each
// character, so "SN42" gives 10. A zero after each character makes it UTF-16, which is enough for
// the ASCII texts used here.
Bytes stringDescriptor(const std::string& value) {
    Bytes bytes{static_cast<std::uint8_t>(2 + 2 * value.size()), 3};
    for (char c : value) {
        bytes.insert(bytes.end(), {static_cast<std::uint8_t>(c), 0});
    }
    return bytes;
}

// Builds a port whose device has the ids 0x2E7A and 0x0100; ports made here differ in class,
// serial number and interface name.
os::testing::SeedHubPort adapterPort(std::uint8_t deviceClass, const std::string& serial,
                                     const std::string& audioName) {
    os::testing::SeedHubPort port;
    port.deviceDescriptor = {18,   1,    0,    2, deviceClass, 0, 0, 64, 0x7A,
                             0x2E, 0x00, 0x01, 0, 1,           1, 2, 3,  1};
    port.stringDescriptors[3] = stringDescriptor(serial);
    port.stringDescriptors[5] = stringDescriptor(audioName);
    port.configuration = {9, 2, 18, 0, 1, 1, 0, 0x80, 50, 9, 4, 2, 0, 0, 1, 1, 0, 5};
    return port;
}

// The id also serves as the end of the hub's interface path, so it must be unique among the hubs
// of a test.
void addHub(const std::string& id, std::vector<os::testing::SeedHubPort> ports) {
    os::testing::SeedDevice hub =
        sys::test::deviceWithInterface(id, sys::win32::device::usbHubInterfaceGuid, "\\\\?\\" + id);
    hub.hubPorts = std::move(ports);
    os::testing::addDevice(hub);
}

// On hub0 the first port is ruled out by its class and the second by its serial number, so the
// third, "first", must win over the port after it and over hub1.
TEST_F(DeviceProperties, TheFirstMatchingPortOfTheLowestHubNamesTheInterfaces) {
    if (!seeded_) {
        GTEST_SKIP() << os::testing::deviceModelUnsupportedReason();
    }
    // Class 0 and subclass 0 never match, even with equal ids and serial number.
    addHub("hub0", {adapterPort(0, "SN42", "class zero"), adapterPort(0xEF, "SN41", "wrong serial"),
                    adapterPort(0xEF, "SN42", "first"), adapterPort(0xEF, "SN42", "second")});
    addHub("hub1", {adapterPort(0xEF, "SN42", "other hub")});
    UsbDeviceDescription wanted;
    wanted.vendorId = 0x2E7A;
    wanted.productId = 0x0100;
    wanted.serialNumber = "SN42";
    UsbHubInterfaceNameGetter getter;
    EXPECT_EQ(getter.interfaceNames(wanted), (InterfaceNames{{2, "first"}}));
    // No port has this serial number, so the search runs past the last hub and returns nothing.
    wanted.serialNumber = "SN43";
    EXPECT_TRUE(getter.interfaceNames(wanted).empty());
}

} // namespace
} // namespace vx::tk::branding
