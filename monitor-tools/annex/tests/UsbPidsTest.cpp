// The maker's USB devices with a panel, found among the machine's devices.
#include "monitor-tools/annex/UsbPids.h"

#include "os/DeviceInfo.h"
#include "os/DeviceTesting.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>

namespace vx::annex {
namespace {

// Kept as raw bytes because the scan test copies it element by element into each seeded device.
constexpr os::devices::Guid UsbClass = {0x60, 0x9E, 0xFC, 0x36, 0x65, 0xC4, 0xCF, 0x11,
                                        0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00};

// The result is the product number with 0x01000000 added, so FF03 becomes 0x0100FF03. Hex digits
// count in either case, and the part before the first backslash does not matter, as the HID row
// shows. Numbers with a fifth digit are rejected, not cut down to 16 bits.
TEST(UsbPids, ReadsTheMakersPanelDevicesFromInstanceIds) {
    struct Case {
        const char* instanceId;
        std::optional<std::uint32_t> pid;
    };
    const Case cases[] = {
        {"USB\\VID_2E7A&PID_FF03\\5&1A2B", 0x0100FF03},
        {"USB\\VID_2e7a&PID_ff05\\7", 0x0100FF05},
        {"USB\\VID_2E7A&PID_0110\\1", std::nullopt}, // an adapter, excluded
        {"USB\\VID_0BDA&PID_FF03\\1", std::nullopt}, // another maker's
        {"USB\\VID_2E7A&MI_00\\1", std::nullopt},
        {"USB\\VID_2E7A&PID_\\1", std::nullopt},
        {"USB\\VID_12E7A&PID_FF03\\1", std::nullopt}, // a vendor past 16 bits
        {"USB\\VID_2E7A&PID_1FF03", std::nullopt},
        {"HID\\VID_2E7A&PID_FF03&MI_01\\8", 0x0100FF03},
        {"ROOT\\DISPLAY\\0000", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(makerPidOf(c.instanceId), c.pid) << c.instanceId;
}

// The size is pinned, so adding or removing an excluded product means changing this number too.
TEST(UsbPids, ExcludesEighteenProductsWithoutAPanel) {
    EXPECT_EQ(std::size(ExcludedUsbProductIds), 18u);
    EXPECT_EQ(std::find(std::begin(ExcludedUsbProductIds), std::end(ExcludedUsbProductIds),
                        std::uint16_t{0xFF03}),
              std::end(ExcludedUsbProductIds))
        << "the TQ415 is never excluded";
}

TEST(UsbPids, ScanAddsThePresentPanelDevicesOfTheUsbClassOnce) {
    if (!os::testing::deviceModelUnsupportedReason().empty())
        GTEST_SKIP() << os::testing::deviceModelUnsupportedReason();
    os::testing::ScopedSystemRoot root;
    os::testing::resetDeviceModel();
    // A failed ASSERT_TRUE leaves only this lambda; the test itself runs on and fails.
    const auto device = [](const char* id, bool present) {
        os::testing::SeedDevice seed;
        seed.instanceId = id;
        std::copy(std::begin(UsbClass), std::end(UsbClass), seed.setupClassGuid);
        seed.present = present;
        ASSERT_TRUE(os::testing::addDevice(seed));
    };
    // Each device tests one condition: FF03 is already in the list, FF05 is new, FF06 is not
    // present, 0120 is the maker's but left out, and FF07 belongs to another vendor.
    device("USB\\VID_2E7A&PID_FF03\\1", true);
    device("USB\\VID_2E7A&PID_FF05\\2", true);
    device("USB\\VID_2E7A&PID_FF06\\3", false);
    device("USB\\VID_2E7A&PID_0120\\4", true);
    device("USB\\VID_0BDA&PID_FF07\\5", true);
    // The scan adds to the list it is given, so this entry must survive and must not appear twice.
    std::vector<std::uint32_t> pids = {0x0100FF03};
    scanUsbPids(pids);
    EXPECT_EQ(pids, (std::vector<std::uint32_t>{0x0100FF03, 0x0100FF05}));
    // Empties the shared device model, so later tests do not find these devices.
    os::testing::resetDeviceModel();
}

} // namespace
} // namespace vx::annex
