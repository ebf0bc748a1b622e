/*
 * Checks how present devices are read into records and id lists, and when switching display
 * adapters calls for a restart. Each test builds devices with seed, changes the fields it cares
 * about and hands them to the device model through addDevice before it calls the code under test.
 * The restart tests also read the model's list of state changes, which tells whether an adapter
 * was really switched. A test that runs several scenarios calls resetDeviceModel between them, so
 * that devices of one do not leak into the next.
 */
#include "setup/support/win32/DevicesReader.h"

#include "os/DeviceSetup.h"
#include "os/DeviceTesting.h"
#include "setup/support/tests/DeviceModelFixture.h"
#include "setup/support/win32/DisplayAdapters.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vx::sys::win32 {
namespace {

constexpr std::uint8_t DisplayClass[16] = {0x68, 0xE9, 0x36, 0x4D, 0x25, 0xE3, 0xCE, 0x11,
                                           0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18};
constexpr std::uint8_t UsbClass[16] = {0x60, 0x9E, 0xFC, 0x36, 0x65, 0xC4, 0xCF, 0x11,
                                       0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00};
// Differs from DisplayClass in the first byte alone (0x72 against 0x68), so a comparison has to
// cover that byte to tell the two apart.
constexpr std::uint8_t NetClass[16] = {0x72, 0xE9, 0x36, 0x4D, 0x25, 0xE3, 0xCE, 0x11,
                                       0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18};
// 5 March 2016, midnight, in 100-nanosecond ticks since 1601.
constexpr std::uint64_t March5th2016 = 151639ull * 864000000000ull;

// The array reference keeps the length of 16 in the type, which lets std::end find the end of the
// GUID.
os::testing::SeedDevice seed(const std::string& id, const std::uint8_t (&guid)[16],
                             const std::string& hardwareId) {
    os::testing::SeedDevice device;
    device.instanceId = id;
    std::copy(std::begin(guid), std::end(guid), device.setupClassGuid);
    // The second id "x" turns up in no expected result, so the tests also hold the reader to the
    // first string of the list.
    device.properties[os::devices::PropertyHardwareId] = os::testing::multiText({hardwareId, "x"});
    return device;
}

class DevicesReaderTest : public tk::test::DeviceModelFixture {
protected:
    Logger::Logged log_{"DevicesReaderTest"};
};

TEST_F(DevicesReaderTest, DisplayAdapterRecordsCarryDriverAndStatusAndEmptyWithoutDriver) {
    auto withDriver = seed("PCI\\VEN_10DE&DEV_1C82\\1", DisplayClass, "PCI\\VEN_10DE&DEV_1C82");
    // Property data is raw bytes with its closing zero, which must not end up in the manufacturer
    // text "NV" expected below.
    withDriver.properties[os::devices::PropertyManufacturer] = {'N', 'V', 0};
    withDriver.status = 0x180200A;
    withDriver.hasDriver = true;
    withDriver.driverVersion = PackedVersion(27, 21, 14, 5751).value();
    withDriver.driverDate = March5th2016;
    withDriver.service = "nvlddmkm";
    ASSERT_TRUE(os::testing::addDevice(withDriver));
    // Left without a driver, this device must still give a record, with a default version and an
    // empty service name.
    ASSERT_TRUE(os::testing::addDevice(seed("PCI\\VEN_1234&DEV_0001\\2", DisplayClass, "PCI\\B")));
    auto absent = seed("PCI\\VEN_1234&DEV_0002\\3", DisplayClass, "PCI\\C");
    absent.present = false;
    ASSERT_TRUE(os::testing::addDevice(absent));

    DevicesReader reader;
    const auto records = reader.readDisplayAdapters();
    // Three devices were added, but the absent one yields no record.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].instanceId, "PCI\\VEN_10DE&DEV_1C82\\1");
    EXPECT_EQ(records[0].hardwareId, L"PCI\\VEN_10DE&DEV_1C82");
    EXPECT_EQ(records[0].manufacturer, "NV");
    EXPECT_EQ(records[0].status, 0x180200Au);
    EXPECT_EQ(records[0].driverVersion, PackedVersion(27, 21, 14, 5751));
    // The tm fields count months from 0 and years from 1900, so March 2016 reads as 2 and 116.
    EXPECT_EQ(records[0].driverDate.tm_mday, 5);
    EXPECT_EQ(records[0].driverDate.tm_mon, 2);
    EXPECT_EQ(records[0].driverDate.tm_year, 116);
    EXPECT_EQ(records[0].service, L"nvlddmkm");
    EXPECT_EQ(records[1].driverVersion, PackedVersion());
    EXPECT_EQ(records[1].service, L"");
    EXPECT_TRUE(reader.readUsbDevices().empty());
}

// The id list goes by where a device hangs, not by its class: the network function MI_05 is
// listed, while the PCI device and the unplugged one are not. readUsbDevices goes by class and so
// finds just the first device.
TEST_F(DevicesReaderTest, UsbHardwareIdsListPresentDevicesOfEveryClassBelowUsb) {
    ASSERT_TRUE(os::testing::addDevice(
        seed("USB\\VID_1D5C&PID_2000\\1", UsbClass, "USB\\VID_1D5C&PID_2000&REV_0100")));
    ASSERT_TRUE(os::testing::addDevice(
        seed("USB\\VID_1D5C&PID_2000&MI_05\\2", NetClass, "USB\\VID_1D5C&PID_2000&MI_05")));
    auto unplugged = seed("USB\\VID_1D5C&PID_2001\\3", UsbClass, "USB\\VID_1D5C&PID_2001");
    unplugged.present = false;
    ASSERT_TRUE(os::testing::addDevice(unplugged));
    ASSERT_TRUE(os::testing::addDevice(seed("PCI\\VEN_1\\4", DisplayClass, "PCI\\VEN_1")));

    DevicesReader reader;
    EXPECT_EQ(reader.readUsbHardwareIds(),
              (std::vector<std::wstring>{L"USB\\VID_1D5C&PID_2000&REV_0100",
                                         L"USB\\VID_1D5C&PID_2000&MI_05"}));
    EXPECT_EQ(reader.readUsbDevices().size(), 1u);
}

// Children are matched by parentInstanceId and may belong to different classes. A device without
// children, an absent one and an unknown id all give an empty list rather than an error.
TEST_F(DevicesReaderTest, ChildHardwareIdsOfPresentDevicesOnly) {
    ASSERT_TRUE(os::testing::addDevice(seed("USB\\VID_1\\P", UsbClass, "USB\\VID_1")));
    auto first = seed("USB\\VID_1&MI_00\\A", UsbClass, "USB\\VID_1&MI_00");
    first.parentInstanceId = "USB\\VID_1\\P";
    auto second = seed("USB\\VID_1&MI_01\\B", NetClass, "USB\\VID_1&MI_01");
    second.parentInstanceId = "USB\\VID_1\\P";
    ASSERT_TRUE(os::testing::addDevice(first));
    ASSERT_TRUE(os::testing::addDevice(second));
    auto gone = seed("USB\\VID_2\\Q", UsbClass, "USB\\VID_2");
    gone.present = false;
    ASSERT_TRUE(os::testing::addDevice(gone));

    DevicesReader reader;
    EXPECT_EQ(reader.readChildHardwareIds(L"USB\\VID_1\\P"),
              (std::vector<std::wstring>{L"USB\\VID_1&MI_00", L"USB\\VID_1&MI_01"}));
    EXPECT_TRUE(reader.readChildHardwareIds(L"USB\\VID_1&MI_00\\A").empty());
    EXPECT_TRUE(reader.readChildHardwareIds(L"USB\\VID_2\\Q").empty());
    EXPECT_TRUE(reader.readChildHardwareIds(L"USB\\NOWHERE").empty());
}

TEST_F(DevicesReaderTest, RestartIsNeededOnlyWhenAnAdapterSaysSo) {
    // One simulated outcome of a switch: the install flags left behind, the error of the switch
    // itself, and the node's status with its problem number. Any one of them can turn the result
    // to true.
    struct Case {
        const char* what;
        bool enable;
        std::uint32_t flagsAfter;
        std::uint32_t stateError;
        std::uint32_t status;
        std::uint32_t problem;
        bool restart;
    } cases[] = {
        {"switched cleanly", false, 0, 0, 0x180200A, 0, false},
        {"install flags ask for a restart", false, os::devices::DiNeedRestart, 0, 0, 0, true},
        {"the switch failed", true, 0, 5, 0, 0, true},
        {"node status asks for a restart", true, 0, 0, os::devices::DnNeedRestart, 0, true},
        {"still disabled after enabling", true, 0, 0, os::devices::DnHasProblem, 22, true},
        // 28 (no driver) shares bits with 22: the problem is a number, not a mask.
        {"a driver problem no restart clears", true, 0, 0, os::devices::DnHasProblem, 28, false},
        {"a problem after disabling", false, 0, 0, os::devices::DnHasProblem, 22, false},
    };
    for (const Case& c : cases) {
        // The cases share one instance id, so the model is emptied first to keep the device and
        // changes of the previous case out of this one.
        os::testing::resetDeviceModel();
        auto adapter = seed("PCI\\VEN_8086&DEV_5912\\1", DisplayClass, "PCI\\VEN_8086&DEV_5912");
        adapter.flagsAfterStateChange = c.flagsAfter;
        adapter.stateChangeError = c.stateError;
        adapter.status = c.status;
        adapter.problem = c.problem;
        ASSERT_TRUE(os::testing::addDevice(adapter));
        // The same problem counts differently by direction: 22 after enabling means a restart, 22
        // after disabling is the wanted state and does not.
        EXPECT_EQ(restartDisplayAdapters(log_, c.enable), c.restart) << c.what;
        std::vector<std::string> changes;
        ASSERT_TRUE(os::testing::deviceStateChanges(adapter.instanceId, changes));
        const std::vector<std::string> made{c.enable ? "enable" : "disable"};
        // A switch that fails, as with error 5, leaves no entry; otherwise exactly one "enable" or
        // "disable" is expected.
        EXPECT_EQ(changes, c.stateError == 0 ? made : std::vector<std::string>()) << c.what;
    }
}

// Covers two rules: a USB adapter of the display class is left out of switching, and one that is
// about to be removed makes the restart necessary by itself.
TEST_F(DevicesReaderTest, UsbAdaptersAreNeverSwitchedAndAPendingOneAsksForARestart) {
    auto usbAdapter = seed("USB\\VID_1D5C&PID_2000\\1", DisplayClass, "USB\\Vextrel_Display");
    ASSERT_TRUE(os::testing::addDevice(usbAdapter));
    EXPECT_FALSE(isVxDisplayAdapterPending());
    EXPECT_FALSE(restartDisplayAdapters(log_, false));
    std::vector<std::string> changes;
    ASSERT_TRUE(os::testing::deviceStateChanges(usbAdapter.instanceId, changes));
    EXPECT_TRUE(changes.empty());

    os::testing::resetDeviceModel();
    usbAdapter.status = os::devices::DnWillBeRemoved;
    auto pci = seed("PCI\\VEN_8086&DEV_5912\\1", DisplayClass, "PCI\\VEN_8086&DEV_5912");
    ASSERT_TRUE(os::testing::addDevice(usbAdapter));
    ASSERT_TRUE(os::testing::addDevice(pci));
    EXPECT_TRUE(isVxDisplayAdapterPending());
    // The pending USB adapter settles the answer before anything is switched, so even the PCI
    // adapter, which could be switched, shows no change.
    EXPECT_TRUE(restartDisplayAdapters(log_, false));
    ASSERT_TRUE(os::testing::deviceStateChanges(pci.instanceId, changes));
    EXPECT_TRUE(changes.empty());
}

} // namespace
} // namespace vx::sys::win32
