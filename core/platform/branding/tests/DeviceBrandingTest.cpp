/*
 * Checks how firmware texts become registry key names, how device texts are sanitised, and in
 * which order the branding tables answer. The table tests run on an in-memory store, so they touch
 * no registry. Their fixture seeds a pid, a default pid and two products; a test adds the branding
 * texts it needs and then builds a DeviceBrandingImpl, which looks them up by pid and firmware
 * text.
 */
#include "core/platform/branding/DeviceBrandingImpl.h"
#include "core/platform/branding/DeviceText.h"
#include "core/platform/branding/tests/MemoryStore.h"
#include "core/sys/option/ValueOptions.h"

#include <gtest/gtest.h>

namespace vx::sys::devices {
namespace {

using tk::branding::test::MemoryStore;

TEST(FirmwareBrandingKey, TakesThePartBetweenTheFirstDashAndTheLastCaret) {
    struct Case {
        std::uint32_t pid;
        const char* text;
        const char* expected;
    };
    // The pid is written as eight hexadecimal digits, then "_" and the cut text. In "AB-1-2^3^4"
    // the first dash and the last caret enclose "1-2^3". With either mark missing the whole text
    // stays, and in "AB^7-x" the caret comes before the dash, so the rest after the dash, "x", is
    // taken.
    const Case cases[] = {
        {0x0100ABCD, "AB-12.3^7", "0100ABCD_12.3"},
        {0x0100ABCD, "AB-1-2^3^4", "0100ABCD_1-2^3"},
        {0x01000001, "NoDash^7", "01000001_NoDash^7"},
        {0x01000001, "AB-NoCaret", "01000001_AB-NoCaret"},
        {0x01000001, "AB^7-x", "01000001_x"},
        {0x01000001, "AB-^7", "01000001_"},
        {0, "AB-12^3", "00000000_12"},
        // Device texts never add key levels or control characters to the key.
        {0x01000001, "AB-..\\..\\Run^1", "01000001_.._.._Run"},
        {0x01000001, "AB-1\n2\x01^3", "01000001_12"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(firmwareBrandingKey(c.pid, c.text), c.expected) << c.text;
    }
}

TEST(SanitizedDeviceText, KeepsPrintableAsciiWithoutKeySeparators) {
    struct Case {
        // A std::string and not a C string, so that the case with a NUL in the middle keeps the
        // bytes after it.
        std::string text;
        std::string expected;
    };
    // The two bytes of the accented letter are both above 126 and vanish, and 300 characters are
    // cut to 255.
    const Case cases[] = {
        {"Vextrel VX-3 Dock", "Vextrel VX-3 Dock"},
        {"a\\b", "a_b"},
        {"tab\there\r\n", "tabhere"},
        {std::string("cut\0after", 9), "cut"},
        {"caf\xC3\xA9", "caf"},
        {std::string(300, 'x'), std::string(255, 'x')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tk::branding::sanitizedDeviceText(c.text), c.expected) << c.text;
    }
}

class DeviceBrandingTables : public ::testing::Test {
protected:
    void SetUp() override {
        root_.at("PIDS\\0100ABCD").seed("ProductCode", "VX3");
        root_.at("PIDS\\DefaultPID").seed("ProductCode", "GENERIC");
        root_.at("Products\\Generic").seed("ProductCode", "GENERIC");
        root_.at("Products\\Vx3").seed("ProductCode", "VX3");
        root_.at("FirmwareBranding\\0100ABCD_12.3\\Branding");
    }
    // Puts a text under the node's Branding child, the level at which the lookups expect it.
    void brand(const std::string& node, const std::string& name, const std::string& text) {
        root_.at(node + "\\Branding").seed(name, text);
    }

    MemoryStore root_;
};

// Each text is placed so that one step of the order decides: the pid beats the product, the
// product beats the firmware, the firmware beats the default, and the group name is found in the
// default alone.
TEST_F(DeviceBrandingTables, TextsComeFromPidProductFirmwareAndDefaultInThatOrder) {
    brand("PIDS\\0100ABCD", "DeviceName", "pid name");
    brand("Products\\Vx3", "DeviceName", "product name");
    brand("Products\\Vx3", "DeviceManufacturer", "product maker");
    brand("FirmwareBranding\\0100ABCD_12.3", "MonitorName", "firmware monitor");
    brand("FirmwareBranding\\0100ABCD_12.3", "DeviceManufacturer", "firmware maker");
    brand("PIDS\\DefaultPID", "UIGroupingName", "default group");
    brand("PIDS\\DefaultPID", "MonitorName", "default monitor");
    DeviceBrandingImpl branding(0x0100ABCD, root_, "AB-12.3^7");
    EXPECT_EQ(root_.reloads, 1);
    EXPECT_EQ(branding.getProductCode(), "VX3");
    EXPECT_EQ(branding.getText(DeviceNameText), "pid name");
    EXPECT_EQ(branding.getText(DeviceManufacturerText), "product maker");
    EXPECT_EQ(branding.getText(MonitorNameText), "firmware monitor");
    EXPECT_EQ(branding.getText(UIGroupingNameText), "default group");
    // Ids that stand for no text give an empty string.
    EXPECT_EQ(branding.getText(0), "");
    EXPECT_EQ(branding.getText(5), "");
    // A failed load must leave the option's value as it was, here 7.
    option::Int missing("Missing", 7, "", "");
    EXPECT_FALSE(branding.loadOption("Branding", missing));
    EXPECT_EQ(missing.get(), 7);
}

// Pid 0x01000777 has no node, so the code GENERIC comes from DefaultPID and leads on to the texts
// of the Generic product.
TEST_F(DeviceBrandingTables, APidWithoutItsOwnNodeUsesTheDefaultProductCode) {
    brand("Products\\Generic", "DeviceName", "generic name");
    DeviceBrandingImpl branding(0x01000777, root_, "x");
    EXPECT_EQ(branding.getProductCode(), "GENERIC");
    EXPECT_EQ(branding.getText(DeviceNameText), "generic name");
}

TEST_F(DeviceBrandingTables, WithoutPidOrDefaultOnlyTheFirmwareNodeAnswers) {
    // A store of its own, because the fixture's root_ holds a DefaultPID that would answer here.
    MemoryStore root;
    root.at("PIDS\\01000001");
    root.at("Products\\Vx3").seed("ProductCode", "VX3");
    root.at("FirmwareBranding\\01000002_fw\\Branding").seed("DeviceName", "firmware name");
    // "fw" has neither dash nor caret, so it is used whole and the key is 01000002_fw.
    DeviceBrandingImpl branding(0x01000002, root, "fw");
    EXPECT_EQ(branding.getProductCode(), "");
    EXPECT_EQ(branding.getText(DeviceNameText), "firmware name");
}

// Pid 0 does not fall back to DefaultPID, although that node has both a name and a product code
// here; writing still works, under the key 00000000_9.
TEST_F(DeviceBrandingTables, PidZeroFindsNothingButStillStoresFirmwareBranding) {
    brand("PIDS\\DefaultPID", "DeviceName", "default name");
    DeviceBrandingImpl branding(0, root_, "AB-9^1");
    EXPECT_EQ(branding.getText(DeviceNameText), "");
    EXPECT_EQ(branding.getProductCode(), "");
    EXPECT_TRUE(branding.setFirmwareBranding("Maker", "Dock"));
    EXPECT_EQ(root_.at("FirmwareBranding\\00000000_9\\Branding").get("DeviceName").text, "Dock");
}

TEST_F(DeviceBrandingTables, StoredFirmwareBrandingAnswersWhereNoPidOrProductDoes) {
    brand("Products\\Vx3", "DeviceName", "product name");
    // The text gives the key 0100ABCD_13.0, which the fixture does not seed, so the firmware texts
    // read below come from the store made by setFirmwareBranding.
    DeviceBrandingImpl branding(0x0100ABCD, root_, "AB-13.0^1");
    EXPECT_TRUE(branding.setFirmwareBranding("Maker\\Evil", "Dock\x01One"));
    EXPECT_EQ(branding.getText(DeviceNameText), "product name");
    // The device's product text is stored as the monitor name as well as the device name, with its
    // control character removed; the product's own DeviceName still wins above.
    EXPECT_EQ(branding.getText(MonitorNameText), "DockOne");
    EXPECT_EQ(branding.getText(DeviceManufacturerText), "Maker_Evil");
    EXPECT_EQ(branding.getText(UIGroupingNameText), "Vextrel Manager");
    const auto stored = root_.at("FirmwareBranding\\0100ABCD_13.0\\Branding").get("DeviceName");
    // Stored values are marked as written by the program.
    EXPECT_EQ(stored.origin, option::Program);
}

} // namespace
} // namespace vx::sys::devices
