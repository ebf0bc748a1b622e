/*
 * Checks the texts that identify a USB device and the searches that use them. The first tests turn
 * ids, serials and device numbers into connection names, location texts and device paths, and read
 * a product id back from a name. The fixture then puts three scripted devices on a bus and looks
 * them up by device path, by interface path and by vendor.
 */
#include "core/platform/usb/DevicePaths.h"
#include "core/platform/usb/BusVxid.h"
#include "tools/vxhost/Descriptors.h"
#include "tools/vxhost/HostTable.h"

#include <gtest/gtest.h>

namespace vx::sys::usb {
namespace {

TEST(DevicePaths, AsciiTextEndsAtNulAndMarksEveryOtherByte) {
    // The literal is split because a hex escape takes every hex digit that follows it, and B is
    // one.
    EXPECT_EQ(toAsciiText(std::string("A\xE9"
                                      "B")),
              "A?B");
    // The explicit length 4 keeps the NUL and the D in the input; a plain literal would end at the
    // NUL.
    EXPECT_EQ(toAsciiText(std::string("AB\0D", 4)), "AB");
    // 0x7F is replaced while its neighbour 0x7E, the tilde, is kept.
    EXPECT_EQ(toAsciiText(std::string("\x7F~", 2)), "?~");
}

// One rule for connection names and location texts: "USB_" + the location text, so that
// serial-less devices of one product stay apart by their device numbers.
TEST(DevicePaths, ConnectionNamesAreUsbAndTheLocationText) {
    struct Case {
        std::string serial;
        std::uint8_t number;
        const char* location;
    };
    // A serial that already starts with the product id and a dash, in either case, is not prefixed
    // again; without the dash it is. An empty serial falls back to the device number in three
    // digits, but a serial of one NUL is not empty and leaves nothing after the dash.
    const Case cases[] = {
        {"XYZ", 0, "01ab-XYZ"},
        {"01ab-XYZ", 0, "01ab-XYZ"},
        {"01AB-XYZ", 0, "01AB-XYZ"},
        {"01abXYZ", 0, "01ab-01abXYZ"},
        {"", 5, "01ab---#005"},
        {"", 17, "01ab---#017"},
        {std::string(1, '\0'), 5, "01ab-"},
        {"S\xF0N", 0, "01ab-S?N"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(makeLocationText(0x1234, 0x01AB, c.number, c.serial), c.location) << c.serial;
        EXPECT_EQ(makeConnectionName(0x01AB, c.number, c.serial), std::string("USB_") + c.location)
            << c.serial;
    }
    EXPECT_NE(makeConnectionName(0x01AB, 1, ""), makeConnectionName(0x01AB, 2, ""));
}

TEST(DevicePaths, DevicePathHasVendorProductSerialAndInterface) {
    // The vendor is padded to four hex digits and the product is not, so 0x01AB becomes 0x1AB. The
    // interface number follows a fixed 0 in unpadded hex: 0x1F gives MI_01F.
    EXPECT_EQ(makeDevicePath(0x1234, 0x01AB, "A1", 0), "\\\\0x1234\\\\0x1AB\\\\A1\\\\MI_00");
    EXPECT_EQ(makeDevicePath(0x00AB, 0x0001, "", 0x1F), "\\\\0x00AB\\\\0x1\\\\\\\\MI_01F");
    // A negative interface number is printed as its 32-bit pattern.
    EXPECT_EQ(makeDevicePath(1, 2, "s", -1), "\\\\0x0001\\\\0x2\\\\s\\\\MI_0FFFFFFFF");
}

TEST(DevicePaths, ProductIdIsReadFromTheFourCharactersAfterThePrefix) {
    // Reading stops at the first character that is not a hex digit, so 01a- gives 0x1A and zzzz
    // gives 0. The prefix must stand at the start of the name.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"USB_01ab-XYZ", 0x01AB}, {"USB_", 0},     {"XUSB_0123", 0},
        {"USB_01a-Q", 0x1A},      {"USB_zzzz", 0}, {"USB_FFFF", 0xFFFF},
    };
    for (const auto& [name, id] : cases)
        EXPECT_EQ(productIdFromConnectionName(name), id) << name;
}

class DeviceSearch : public ::testing::Test {
protected:
    void SetUp() override {
        // Two devices share a vendor and two share a product, so neither id alone tells them
        // apart.
        for (const auto& [vendor, product, serial] :
             {std::tuple{0x1234, 0x0001, u"A"}, std::tuple{0x1234, 0x0002, u"B"},
              std::tuple{0x5678, 0x0002, u"C"}}) {
            scripted.push_back(std::make_unique<host::ScriptedDevice>(host::adapterScript(
                static_cast<std::uint16_t>(vendor), static_cast<std::uint16_t>(product), serial)));
            ASSERT_EQ(bus.deviceArrived(scripted.back()->hostDevice(), &table.usb, createDevice),
                      0);
        }
    }

    // Members are destroyed in reverse order: the bus goes first, while the scripted devices and
    // the host table it was given still exist.
    host::HostTable table{host::scriptedUsbServices()};
    std::vector<std::unique_ptr<host::ScriptedDevice>> scripted;
    BusVxid bus;
};

TEST_F(DeviceSearch, DevicesAreFoundByPathInterfacePathAndVendor) {
    const DeviceList devices = bus.getDevices();
    // Letter case is ignored in the whole path, but the text must otherwise match in full: MI_0
    // below does not find MI_00.
    EXPECT_EQ(findDeviceByDevicePath(devices, "\\\\0X1234\\\\0X2\\\\b\\\\mi_00"), devices[1]);
    EXPECT_EQ(findDeviceByDevicePath(devices, "\\\\0x1234\\\\0x2\\\\B\\\\MI_0"), nullptr);

    // The vendor and product ids decide the match here; the serial and the GUID part are not
    // needed, as the next path without them shows.
    EXPECT_EQ(findDeviceByInterfacePath(devices, "\\\\?\\USB#VID_5678&PID_0002#C#{guid}"),
              devices[2]);
    EXPECT_EQ(findDeviceByInterfacePath(devices, "\\\\?\\USB#VID_1234&PID_2"), devices[1]);
    // A non-hex digit, a missing product id and a vendor id of five digits each give no match.
    EXPECT_EQ(findDeviceByInterfacePath(devices, "\\\\?\\USB#VID_G234&PID_0002"), nullptr);
    EXPECT_EQ(findDeviceByInterfacePath(devices, "\\\\?\\USB#VID_1234"), nullptr);
    EXPECT_EQ(findDeviceByInterfacePath(devices, "\\\\?\\USB#VID_11234&PID_0002"), nullptr);

    // The result keeps the order of the bus list.
    const DeviceList vendor = filterDevicesById(bus, 0x1234);
    ASSERT_EQ(vendor.size(), 2u);
    EXPECT_EQ(vendor[0], devices[0]);
    EXPECT_EQ(vendor[1], devices[1]);
}

} // namespace
} // namespace vx::sys::usb
