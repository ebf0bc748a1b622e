/*
 * Checks, off Windows, how parseDeviceSeed turns seed text into SeedDevice entries and how it
 * rejects malformed text. A device line opens an entry, and the parent, interface and property
 * lines after it fill that one. A rejected text leaves the output vector empty.
 */
#include "os/DeviceInfo.h"
#include "os/DeviceTesting.h"

#include <gtest/gtest.h>

#include <cstring>

#if !defined(_WIN32)
#include "os/linux/DeviceSeedFile.h"

namespace vx::os::linux_backend {
namespace {

TEST(DeviceSeedFile, ReadsDevicesWithParentsInterfacesAndProperties) {
    const std::string text = "# seeded by the host\n"
                             "device USB\\VID_2E7A&PID_0100\\SN42\n"
                             "interface B4E2A684-1F70-4A2D-8187-7D8254F3FA8E \\\\?\\usb#a\n"
                             "property 1 USB\\VID_2E7A&PID_0100|USB\\CLASS_FF|\r\n"
                             "\n"
                             "device USB\\VID_2E7A&PID_0100&MI_02\\7\n"
                             "parent USB\\VID_2E7A&PID_0100\\SN42\n"
                             "property 12 Audio\n";
    std::vector<testing::SeedDevice> devices;
    ASSERT_TRUE(parseDeviceSeed(text, devices));
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].instanceId, "USB\\VID_2E7A&PID_0100\\SN42");
    ASSERT_EQ(devices[0].interfaces.size(), 1u);
    // The first three GUID fields are stored lowest byte first, so B4E2A684 becomes 84 A6 E2 B4;
    // the last eight bytes keep their written order.
    const std::uint8_t guid[16] = {0x84, 0xA6, 0xE2, 0xB4, 0x70, 0x1F, 0x2D, 0x4A,
                                   0x81, 0x87, 0x7D, 0x82, 0x54, 0xF3, 0xFA, 0x8E};
    EXPECT_EQ(std::memcmp(devices[0].interfaces[0].classGuid, guid, 16), 0);
    EXPECT_EQ(devices[0].interfaces[0].path, "\\\\?\\usb#a");
    // A bar marks a list of strings; the closing bar adds no empty one and the carriage return is
    // dropped.
    EXPECT_EQ(devices[0].properties[1],
              testing::multiText({"USB\\VID_2E7A&PID_0100", "USB\\CLASS_FF"}));
    EXPECT_EQ(devices[1].parentInstanceId, devices[0].instanceId);
    EXPECT_EQ(devices[1].properties[12], (std::vector<std::uint8_t>{'A', 'u', 'd', 'i', 'o', 0}));
}

TEST(DeviceSeedFile, RefusesTextThatIsNotASeedAndAddsNothing) {
    // Each text breaks one rule, among them a parent before its device, a GUID one digit short, an
    // interface without a path and a property number too large.
    const char* const texts[] = {
        "parent X\n",
        "device A\nwhatever B\n",
        "device A\ninterface B4E2A684-1F70-4A2D-8187-7D8254F3FA8 path\n",
        "device A\ninterface B4E2A684-1F70-4A2D-8187-7D8254F3FA8E\n",
        "device A\ninterface B4E2A684_1F70-4A2D-8187-7D8254F3FA8E p\n",
        "device A\nproperty x1 text\n",
        "device A\nproperty 99999999999 text\n",
        "device\n",
    };
    for (const char* text : texts) {
        std::vector<testing::SeedDevice> devices;
        EXPECT_FALSE(parseDeviceSeed(text, devices)) << text;
        EXPECT_TRUE(devices.empty()) << text;
    }
}

} // namespace
} // namespace vx::os::linux_backend
#endif
