/*
 * Checks how driver dates become text and how device properties are read, using one seeded device.
 * openClassDevices() opens the set of a device class, member() picks an entry by index, and the
 * accessors read from the DeviceInfo it returns. A walk ends at the first empty DeviceInfo.
 * Missing or unusable values come back as empty text or zero.
 */
#include "setup/support/win32/DeviceQueries.h"

#include "os/DeviceTesting.h"
#include "os/Testing.h"
#include "setup/support/tests/DeviceModelFixture.h"

#include <gtest/gtest.h>

namespace vx::sys::win32::device {
namespace {

constexpr os::devices::Guid DisplayClass = {0x68, 0xE9, 0x36, 0x4D, 0xE3, 0x25, 0x1B, 0x4F,
                                            0x9A, 0xD9, 0xBF, 0x99, 0x41, 0xE5, 0x18, 0x98};

TEST(DeviceQueries, DriverDatesAreDayMonthYear) {
    // 100-nanosecond ticks of whole days since 1 January 1601.
    const auto at = [](std::uint64_t days) { return days * 864000000000ull; };
    EXPECT_EQ(driverDateText(at(0)), L"01/01/1601");
    // 5 March 2016 is day 151,488 of the count.
    EXPECT_EQ(driverDateText(at(151639) + 123456789), L"05/03/2016");
    // Five days before 5 March 2016 is 29 February, so the leap day has to be counted.
    EXPECT_EQ(driverDateText(at(151639 - 5)), L"29/02/2016");
    // 146,097 days are exactly 400 Gregorian years, which leads from 1601 to the first day of
    // 2001.
    EXPECT_EQ(driverDateText(at(146097)), L"01/01/2001");
    // For the largest tick count only the length is checked: the text keeps its ten characters.
    EXPECT_EQ(driverDateText(~0ull).size(), 10u);
}

using DeviceMemberTest = tk::test::DeviceModelFixture;

TEST_F(DeviceMemberTest, ReadsTextsAndExactlyFourByteNumbersAndEndsTheWalk) {
    os::testing::SeedDevice device;
    device.instanceId = "PCI\\VEN_1234&DEV_0001\\1";
    // The walk finds the device because the same class bytes are passed to openClassDevices()
    // below.
    std::copy(std::begin(DisplayClass), std::end(DisplayClass), device.setupClassGuid);
    device.properties[os::devices::PropertyDeviceDescription] = {'A', 'd', 'a', 'p', 't', 0};
    // The escaped bytes are UTF-8: C5 81 is U+0141 and F0 9F 98 80 is U+1F600. Of the two texts in
    // the list, hardwareId() returns the first.
    device.properties[os::devices::PropertyHardwareId] = os::testing::multiText(
        {"PCI\\VEN_1234&DEV_0001\\\xC5\x81\xF0\x9F\x98\x80", "PCI\\VEN_1234"});
    device.properties[PropertyAddress] = {7, 0, 0, 0};
    // Two bytes are not a four-byte number, so busNumber() gives 0, while the address above reads
    // as 7 with its lowest byte first.
    device.properties[PropertyBusNumber] = {1, 2};
    ASSERT_TRUE(os::testing::addDevice(device));
    const auto set = openClassDevices(DisplayClass, false);
    const DeviceInfo first = member(set->get(), 0);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(description(first), "Adapt");
    // Read in the wide form: letters beyond 8 bits, and beyond 16, come through.
    EXPECT_EQ(hardwareId(first), L"PCI\\VEN_1234&DEV_0001\\\u0141\U0001F600");
    EXPECT_EQ(address(first), 7u);
    EXPECT_EQ(busNumber(first), 0u);
    EXPECT_EQ(manufacturer(first), "");
    const DeviceInfo end = member(set->get(), 1);
    EXPECT_TRUE(end.isEmpty());
    EXPECT_EQ(description(end), "");
}

} // namespace
} // namespace vx::sys::win32::device
