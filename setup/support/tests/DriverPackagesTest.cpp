/*
 * Checks how driver packages and devices are picked for removal and how they are removed. INF
 * files and devices are placed in a modelled system; VxSetupApi is tested for its filters, and
 * Cleaner for the passes built on such steps. Results are read from the selected paths, from the
 * model's list of removed devices, or from which files still exist.
 */
#include "setup/support/cleaner/Cleaner.h"
#include "setup/support/cleaner/CleanerConfiguration.h"
#include "setup/support/cleaner/VxSetupApi.h"
#include "setup/support/tests/CleanerFixture.h"

#include "os/DeviceInfo.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vx::tk::cleaner {
namespace {

using sys::PackedVersion;

// Lines that a test appends to this text fall into the same [Version] section, since no other
// section is opened.
constexpr char DisplayInf[] = "[Version]\r\nClass=Display\r\n"
                              "ClassGuid={4D36E968-E325-11CE-BFC1-08002BE10318}\r\n";
constexpr char NetInf[] = "[Version]\r\nClass=Net\r\n"
                          "ClassGuid={4D36E972-E325-11CE-BFC1-08002BE10318}\r\n";

class DriverPackagesTest : public test::CleanerFixture {
protected:
    void inf(const std::wstring& name, const std::string& content) {
        write(L"C:\\Windows\\inf\\" + name, content);
    }
    std::vector<std::wstring> find(const os::devices::Guid& guid, bool checkVersion,
                                   const std::vector<std::wstring>& words,
                                   const std::wstring& provider) {
        std::vector<wchar_t> list;
        api_.getInfFileList(list);
        // The leftover entry proves that findInfs empties the list it is given, as no expected
        // result contains it.
        std::vector<std::wstring> selected{L"stale"};
        api_.findInfs(list, guid, checkVersion, words, provider, selected);
        // Sorting makes the comparison independent of the search order; capitals sort first, so
        // OEM7.INF comes before oem8.inf.
        std::sort(selected.begin(), selected.end());
        return selected;
    }

    VxSetupApi api_{PackedVersion(2, 0, 0, 0), "CleanerTest"};
};

TEST_F(DriverPackagesTest, FindsOemPackagesOfTheClassThatPassTheFilters) {
    inf(L"OEM7.INF", std::string(DisplayInf) + "Provider=%VX%\r\nVX=\"Vextrel Corp.\"\r\n"
                                               "DriverVer=01/01/2015,1.5.0.0\r\n");
    inf(L"oem8.inf", std::string(DisplayInf) + "Provider=Other Corp.\r\n; vxidusb\r\n");
    inf(L"oem9.inf", std::string(DisplayInf) + "Provider=%VX%\r\nVX=\"Vextrel Corp.\"\r\n"
                                               "DriverVer=01/01/2019,3.0.0.0\r\n");
    inf(L"oem10.inf", std::string(NetInf) + "vxcdcncm\r\n");
    // Has the right class but no oem name, so none of the searches may return it.
    inf(L"foo.inf", DisplayInf);
    const std::wstring folder = L"C:\\Windows\\inf\\";

    // Without words the provider is not looked at, so the package of Other Corp. is selected too.
    EXPECT_EQ(find(config::DisplayClass, false, {}, L"Vextrel"),
              (std::vector<std::wstring>{folder + L"OEM7.INF", folder + L"oem8.inf",
                                         folder + L"oem9.inf"}));
    // Once a word is given the provider counts as well. It is compared after %VX% has been
    // replaced, and "Vextrel" matches the start of "Vextrel Corp.".
    EXPECT_EQ(find(config::DisplayClass, false, {L"Provider="}, L"Vextrel"),
              (std::vector<std::wstring>{folder + L"OEM7.INF", folder + L"oem9.inf"}));
    // oem8.inf has no DriverVer line and still passes the version check.
    EXPECT_EQ(find(config::DisplayClass, true, {L"Provider="}, L""),
              (std::vector<std::wstring>{folder + L"OEM7.INF", folder + L"oem8.inf"}));
    EXPECT_EQ(find(config::NetClass, false, {L"vxcdcncm"}, L""),
              (std::vector<std::wstring>{folder + L"oem10.inf"}));
    // For packages the null class matches nothing here, unlike in removeDevices, where it stands
    // for every class.
    EXPECT_TRUE(find(config::NullClass, false, {}, L"").empty());
}

TEST_F(DriverPackagesTest, ALongInfListIsReadWithASecondCall) {
    for (int i = 0; i < 150; ++i)
        inf(L"oem" + std::to_wstring(i) + L".inf", DisplayInf);
    std::vector<wchar_t> list;
    api_.getInfFileList(list);
    // The names with one zero after each take 10 * 9 + 90 * 10 + 50 * 11 = 1540 characters, well
    // past 1024.
    EXPECT_GT(list.size(), 1024u);
    EXPECT_EQ(find(config::DisplayClass, false, {}, L"").size(), 150u);
}

TEST_F(DriverPackagesTest, RemovesMatchingDevicesPresentOrNot) {
    const auto device = [](const std::string& id, const os::devices::Guid& guid,
                           const std::string& hardwareId, const std::string& version,
                           bool present) {
        os::testing::SeedDevice seed;
        seed.instanceId = id;
        std::copy(std::begin(guid), std::end(guid), seed.setupClassGuid);
        seed.properties[os::devices::PropertyHardwareId] = os::testing::multiText({hardwareId});
        seed.driverKeyVersion = version;
        seed.present = present;
        EXPECT_TRUE(os::testing::addDevice(seed));
    };
    device("USB\\VID_2E7A&PID_FF03\\1", config::UsbClass, "usb\\vid_2e7a&pid_ff03&rev_0100",
           "1.0.0.0", false);
    device("USB\\VID_2E7A&PID_FF04\\2", config::UsbClass, "USB\\VID_2E7A&PID_FF04", "", true);
    device("USB\\VID_2E7A&PID_FF03\\3", config::UsbClass, "USB\\VID_2E7A&PID_FF03", "3.0.0.0",
           true);
    device("USB\\VID_0BDA&PID_FF03\\4", config::UsbClass, "USB\\VID_0BDA&PID_FF03", "", true);
    device("USB\\VID_2E7A&PID_FF03\\5", config::NetClass, "USB\\VID_2E7A&PID_FF03", "", true);

    // Only device 1 passes, though it is absent and its id is in lower case. Device 2 has another
    // product, 3 a version above the limit, 4 another vendor and 5 another class.
    api_.removeDevices(config::UsbClass, {0xFF03}, config::MakerVendorId,
                       PackedVersion(2, 0, 0, 0));
    auto removed = os::testing::removedDevices();
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].instanceId, "USB\\VID_2E7A&PID_FF03\\1");
    EXPECT_TRUE(removed[0].keysDeleted);

    // Every class, any vendor and product, every version.
    api_.removeDevices(config::NullClass, {}, 0, PackedVersion(~0ull));
    // The list of removed devices grows across calls: one from the first call and the remaining
    // four from this one.
    EXPECT_EQ(os::testing::removedDevices().size(), 5u);
}

class BusDriverPackageTest : public DriverPackagesTest {
protected:
    void SetUp() override {
        DriverPackagesTest::SetUp();
        // A skip in the base SetUp returns from that function only, so it has to be checked here
        // before any file is written.
        if (IsSkipped())
            return;
        write(package_ + L"\\vxcdbus.inf", "[Version]\r\nClass=USB\r\n"
                                           "ClassGuid={36FC9E60-C465-11CF-8056-444553540000}\r\n");
        write(package_ + L"\\vxcdbus.sys", "driver");
    }

    const std::wstring package_ =
        L"C:\\Windows\\System32\\DriverStore\\FileRepository\\vxcdbus.inf_amd64_1a2b3c";
    Cleaner cleaner_{PackedVersion(), "CleanerTest"};
};

TEST_F(BusDriverPackageTest, IsUninstalledThroughTheDriverStore) {
    // Neither the package folder nor an oem0.inf, the name a registration would leave in the INF
    // folder, may remain.
    cleaner_.removeBusDriverPackage();
    EXPECT_FALSE(exists(package_));
    EXPECT_FALSE(exists(L"C:\\Windows\\inf\\oem0.inf"));
}

TEST_F(BusDriverPackageTest, AFailedUninstallOrRegistrationLeavesTheDriverStoreIntact) {
    for (const bool failCopy : {false, true}) {
        // Each pass makes one step fail with error 5 and sets the other to 0, so the uninstall
        // failure of the first pass does not carry over into the second.
        os::testing::failOemUninstall(failCopy ? 0 : 5);
        os::testing::failOemCopy(failCopy ? 5 : 0);
        cleaner_.removeBusDriverPackage();
        EXPECT_TRUE(exists(package_ + L"\\vxcdbus.inf")) << failCopy;
        EXPECT_TRUE(exists(package_ + L"\\vxcdbus.sys")) << failCopy;
    }
}

TEST_F(BusDriverPackageTest, PackagePassesSurviveAMissingInfFolderAndRemoveTheirKind) {
    // Runs before the test has written any INF file and only has to return.
    cleaner_.removeDriverPackages(4);
    inf(L"oem3.inf", std::string(NetInf) + "Provider=%VX%\r\nVX=\"Vextrel Corp.\"\r\n"
                                           "ServiceBinary=vxcdcncm.sys\r\n");
    inf(L"oem4.inf", std::string(NetInf) + "Provider=Other\r\nServiceBinary=vxcdcncm.sys\r\n");
    cleaner_.removeDriverPackages(4);
    // A number that selects no package kind must do no harm; oem4.inf is still there afterwards.
    cleaner_.removeDriverPackages(42);
    EXPECT_FALSE(exists(L"C:\\Windows\\inf\\oem3.inf"));
    // Names the same service binary as oem3.inf, but the other provider keeps it from being
    // removed.
    EXPECT_TRUE(exists(L"C:\\Windows\\inf\\oem4.inf"));
}

} // namespace
} // namespace vx::tk::cleaner
