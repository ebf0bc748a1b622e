/*
 * Checks how ids are read from a device path, and how the provider turns a device description into
 * names. The second test seeds the machine's settings, asks for the branding and then looks in the
 * store for what the call wrote as a side effect.
 */
#include "core/platform/branding/BrandingProvider.h"
#include "core/sys/option/RegistryDataStore.h"
#include "core/sys/tests/engines/EngineTestSupport.h"

#include <gtest/gtest.h>

namespace vx::tk::branding {
namespace {

TEST(IdsFromDevicePath, ReadsVendorAndProductOfAUsbPath) {
    struct Case {
        const char* path;
        bool found;
        std::uint16_t vendorId;
        std::uint16_t productId;
    };
    // Short numbers are accepted, so "PID_1" gives 0x0001, and letter case is ignored. A missing
    // product id, an empty number, one of five digits and a path that is not USB are refused.
    const Case cases[] = {
        {"\\\\?\\USB#VID_2E7A&PID_0100#SN42#{b4e2a684}", true, 0x2E7A, 0x0100},
        {"\\\\?\\USB#VID_2e7a&PID_1", true, 0x2E7A, 0x0001},
        {"\\\\?\\USB#VID_2E7A", false, 0, 0},
        {"\\\\?\\USB#VID_&PID_0100", false, 0, 0},
        {"\\\\?\\USB#VID_12345&PID_0100", false, 0, 0},
        {"\\\\?\\HID#VID_2E7A&PID_0100", false, 0, 0},
    };
    for (const auto& c : cases) {
        std::uint16_t vendorId = 0;
        std::uint16_t productId = 0;
        EXPECT_EQ(idsFromDevicePath(c.path, vendorId, productId), c.found) << c.path;
        // The ids are compared just where the path was accepted; the test sets no rule for their
        // values after a refusal.
        if (c.found) {
            EXPECT_EQ(vendorId, c.vendorId) << c.path;
            EXPECT_EQ(productId, c.productId) << c.path;
        }
    }
}

TEST(BrandingProvider, NamesTheProductOfItsPidAndStoresTheDevicesOwnStrings) {
    sys::test::setMachineValue("PIDS\\01000100", "ProductCode", "VX3");
    sys::test::setMachineValue("Products\\Vx3", "ProductCode", "VX3");
    sys::test::setMachineValue("Products\\Vx3\\Branding", "DeviceName", "VX3 Dock");
    sys::test::setMachineValue("Products\\Vx3\\Branding", "DeviceManufacturer", "Vextrel");
    UsbDeviceDescription description;
    description.productId = 0x0100;
    // The part between the first dash and the last caret, "12.3", ends the name of the firmware
    // key looked up below.
    description.serialNumber = "AB-12.3^7";
    description.manufacturer = "Vextrel Ltd";
    description.product = "Dock\\One";
    BrandingProvider provider;
    const BrandingInfo info = provider.brandingFor(description);
    EXPECT_EQ(info.friendlyName, "VX3 Dock");
    EXPECT_EQ(info.manufacturer, "Vextrel");
    EXPECT_EQ(info.description, "");
    sys::option::RegistryDataStore root("", true);
    // A missing level gives null, which the next lines pass on to the assertion instead of
    // dereferencing it.
    auto* branding = root.child("FirmwareBranding", false);
    branding = branding ? branding->child("01000100_12.3", false) : nullptr;
    branding = branding ? branding->child("Branding", false) : nullptr;
    ASSERT_NE(branding, nullptr);
    EXPECT_EQ(branding->get("DeviceName").text, "Dock_One");
    EXPECT_EQ(branding->get("UIGroupingName").text, "Vextrel Manager");
}

} // namespace
} // namespace vx::tk::branding
