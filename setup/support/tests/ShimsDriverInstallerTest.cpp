/*
 * Runs ShimsDriverInstaller through install, uninstall, disable, enable and check on a modelled
 * system of files, registry keys and services. Each test prepares the traces of an earlier state,
 * calls a fresh installer and looks at what is left behind. Because a new installer object is made
 * for nearly every step, what carries over between steps is in the system itself: the driver
 * files, the two services, the device settings, their backup and the key that marks an unfinished
 * switch. install returns whether a restart is needed, while uninstall returns whether everything
 * went.
 */
#include "setup/support/driverinstaller/ShimsDriverInstaller.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/win32/WindowsVersion.h"
#include "os/Handle.h"
#include "os/Security.h"
#include "setup/support/driverinstaller/VxkmdController.h"
#include "setup/support/tests/CleanerFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vx::tk::cleaner::test {
namespace {

using driverinstaller::isShimsDriverPresent;
using driverinstaller::ShimsDriverInstaller;
using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::Not;

// Drivers, ServicesKey and CoreKey end in a separator and take a name directly; Source does not,
// so names added to it bring their own.
const std::wstring Drivers = L"C:\\Windows\\System32\\drivers\\";
const std::wstring Source = L"C:\\Program Files\\Vextrel\\Driver";
const std::wstring ServicesKey = L"HKLM\\SYSTEM\\CurrentControlSet\\Services\\";
const std::wstring CoreKey = L"HKLM\\Software\\Vextrel\\8.0.644.0\\Core\\";

class ShimsDriverInstallerTest : public CleanerFixture {
protected:
    void SetUp() override {
        CleanerFixture::SetUp();
        // A skip in the base SetUp returns from that function alone, so it has to be asked for
        // here before files are written.
        if (IsSkipped())
            return;
        makeFolder(L"C:\\Windows\\System32\\drivers");
        write(Source + L"\\vxkmd.sys", "new driver");
        write(Source + L"\\vxkmdldr.sys", "new loader");
    }

    // The installer asks for the first connection and the Windows version through two functions,
    // which lets a test pose as another system. By default it is Windows 7 with no first
    // connection.
    static std::unique_ptr<ShimsDriverInstaller> installer(bool firstConnect = false,
                                                           int version = sys::win32::Windows7) {
        auto made = std::make_unique<ShimsDriverInstaller>(driverinstaller::ShimsDriverEnvironment{
            [firstConnect] { return firstConnect; }, [version] { return version; }});
        made->setSourceFolder(Source);
        return made;
    }
    static std::string content(const std::wstring& path) {
        std::string bytes;
        os::files::readFile(path, bytes);
        return bytes;
    }
    static void numbers(const std::wstring& path,
                        const std::vector<std::pair<std::wstring, std::uint32_t>>& values) {
        const auto created = sys::win32::registry::WideRegistryKeyFactory(0xF013F).create(path);
        for (const auto& [name, number] : values)
            created.createValue(name, number);
    }
    // Opening the service is the test, so any failure to open it, a denied key included, reads as
    // unknown. Clear registry faults before asking about a denied service.
    static bool serviceKnown(const char* name) {
        try {
            sys::win32::VxkmdController(name, os::service::ServiceAllAccess);
            return true;
        } catch (const sys::SystemMessageException&) {
            return false;
        }
    }
    // Sets the service up in the given state. A startError other than 0 is the system error with
    // which the model answers a start.
    static void service(const char* name, std::uint32_t state, std::uint32_t startError = 0) {
        os::testing::ModelServiceState model;
        model.currentState = state;
        model.startError = startError;
        ASSERT_TRUE(os::testing::installModelService(name, os::service::DemandStart, model));
    }
};

TEST_F(ShimsDriverInstallerTest, AnyTraceOfTheDriverMakesItPresent) {
    EXPECT_FALSE(isShimsDriverPresent());
    write(Drivers + L"vxkmdldr.sys", "old loader");
    EXPECT_TRUE(isShimsDriverPresent());
    {
        // The inner root puts the loader file written above out of sight, so the service key alone
        // has to give the answer.
        os::testing::ScopedSystemRoot root;
        key(ServicesKey + L"vxkmd");
        EXPECT_TRUE(isShimsDriverPresent());
    }
}

TEST_F(ShimsDriverInstallerTest, AFreshInstallCopiesTheFilesAndRegistersBothServices) {
    // Without its source folder nothing is read from the root of the drive.
    write(L"C:\\vxkmd.sys", "planted");
    // No source folder is set here. Joining an empty folder with the file name would reach the
    // planted C:\vxkmd.sys, and nothing may be copied or registered from there.
    ShimsDriverInstaller unset;
    EXPECT_FALSE(unset.install());
    EXPECT_FALSE(unset.installFilesAndServices());
    EXPECT_FALSE(exists(Drivers + L"vxkmd.sys"));
    EXPECT_FALSE(serviceKnown("vxkmd"));

    // False is the good result here: the files were copied and no restart is needed.
    EXPECT_FALSE(installer()->install());
    EXPECT_EQ(content(Drivers + L"vxkmd.sys"), "new driver");
    EXPECT_EQ(content(Drivers + L"vxkmdldr.sys"), "new loader");
    ASSERT_TRUE(serviceKnown("vxkmd"));
    ASSERT_TRUE(serviceKnown("vxkmdldr"));
    // Start type 0 loads the loader at boot, while type 3 leaves the driver to be started on
    // demand.
    EXPECT_EQ(sys::win32::createVxkmdLdrController()->startType(), 0);
    EXPECT_EQ(sys::win32::createVxkmdController()->startType(), 3);
    // No device of an old driver: the new one is not started, and no settings key is made.
    EXPECT_THAT(os::testing::modelServiceRequests("vxkmd"), Not(Contains("start")));
    EXPECT_FALSE(keyExists(KmdDeviceKey));
}

TEST_F(ShimsDriverInstallerTest, InstallRestoresTheSettingsBackupAndRaisesAddSources) {
    struct Case {
        const char* what;
        bool backup;
        std::uint32_t addSources; // 0xFFFFFFFF: none
        std::uint32_t expected;
    };
    // The expected value is the larger of 6 and what was stored: 7 stays 7, 2 is raised to 6, and
    // a missing value becomes 6.
    const Case cases[] = {
        {"backup with a higher value", true, 7, 7},
        {"backup with a low value", true, 2, 6},
        {"device key without the value", false, 0xFFFFFFFF, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        os::testing::ScopedSystemRoot root;
        // The new root starts without the source files, so SetUp has to write them again for each
        // case.
        SetUp();
        const std::wstring settings = c.backup ? CoreKey + L"vxkmd\\Device0" : KmdDeviceKey;
        numbers(settings, {{L"Mode", 3}});
        if (c.addSources != 0xFFFFFFFF)
            numbers(settings, {{L"AddSources", c.addSources}});
        installer()->install();
        EXPECT_EQ(number(KmdDeviceKey, L"AddSources"), c.expected);
        // Mode stands for the settings that install has no business changing: it has to arrive in
        // the device key as it was, and the backup is gone afterwards.
        EXPECT_EQ(number(KmdDeviceKey, L"Mode"), 3u);
        EXPECT_FALSE(keyExists(CoreKey + L"vxkmd"));
        EXPECT_FALSE(hasValue(KmdDeviceKey, L"ForceBasicModeVideo"));
    }
}

TEST_F(ShimsDriverInstallerTest, ADriverServiceThatCannotBeOpenedAsksForARestart) {
    service("vxkmd", os::service::Running);
    os::testing::denyRegistryKey("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\vxkmd");
    // True asks for the restart. The denied service does not hold up the files, which are still
    // replaced.
    EXPECT_TRUE(installer()->install());
    EXPECT_EQ(content(Drivers + L"vxkmd.sys"), "new driver");
}

TEST_F(ShimsDriverInstallerTest, BasicModeVideoIsForcedOnlyOnTheMultiPointServer) {
    numbers(KmdDeviceKey, {{L"AddSources", 6}});
    installer(false, sys::win32::WindowsMultiPointServer)->install();
    EXPECT_EQ(number(KmdDeviceKey, L"ForceBasicModeVideo"), 1u);
}

TEST_F(ShimsDriverInstallerTest, UninstallSaysWhatStayedAndADriverInUseIsReplacedAtRestart) {
    installer()->install();
    ASSERT_TRUE(os::testing::setFileInUse(Drivers + L"vxkmd.sys", true));
    // The file in use stays and makes the result false, but the loader file and both services are
    // removed all the same.
    EXPECT_FALSE(installer()->uninstall());
    EXPECT_TRUE(exists(Drivers + L"vxkmd.sys"));
    EXPECT_FALSE(exists(Drivers + L"vxkmdldr.sys"));
    EXPECT_FALSE(serviceKnown("vxkmd"));
    EXPECT_FALSE(serviceKnown("vxkmdldr"));

    write(Source + L"\\vxkmd.sys", "newer driver");
    // The driver in use is moved aside under another name so that the new one can take its place,
    // and the old copy waits for the restart to be deleted.
    EXPECT_TRUE(installer()->install());
    EXPECT_EQ(content(Drivers + L"vxkmd.sys"), "newer driver");
    const std::vector<std::wstring> pending = os::testing::pendingRestartDeletes();
    ASSERT_EQ(pending.size(), 1u);
    // A search that may match at position 0 alone is a test for the beginning: the name moved
    // aside still starts with vxkmd.
    EXPECT_EQ(pending[0].rfind(Drivers + L"vxkmd", 0), 0u);

    ASSERT_TRUE(os::testing::setFileInUse(Drivers + L"vxkmd.sys", false));
    EXPECT_TRUE(installer()->uninstall());
    EXPECT_FALSE(exists(Drivers + L"vxkmd.sys"));
    EXPECT_FALSE(serviceKnown("vxkmd"));
}

TEST_F(ShimsDriverInstallerTest, AServiceDeniedToTheUninstallIsAFailure) {
    installer()->install();
    os::testing::denyRegistryKey(
        "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\vxkmdldr");
    EXPECT_FALSE(installer()->uninstall());
    // What could go went.
    EXPECT_FALSE(serviceKnown("vxkmd"));
    EXPECT_FALSE(exists(Drivers + L"vxkmd.sys"));
    // The denial has to end first, or serviceKnown would report the remaining service as unknown.
    os::testing::clearRegistryFaults();
    EXPECT_TRUE(serviceKnown("vxkmdldr"));
}

TEST_F(ShimsDriverInstallerTest, DisableKeepsTheFirstBackupAndEnableEndsTheSwitch) {
    service("vxkmdldr", os::service::Running);
    service("uxsms", os::service::Running);
    numbers(KmdDeviceKey, {{L"AddSources", 6}});
    // Starts as true so that the false expected below must have been written by the check.
    bool restart = true;

    const auto first = installer();
    first->disable();
    // One adapter switched off without trouble needs no restart.
    first->checkInstallation(restart);
    EXPECT_FALSE(restart);
    // This key marks the switch as unfinished. It outlives the installer object, and the next
    // installer finds it.
    EXPECT_TRUE(keyExists(CoreKey + L"ShimsInstallNotFinished"));
    EXPECT_EQ(number(CoreKey + L"vxkmd\\Device0", L"AddSources"), 6u);
    EXPECT_FALSE(keyExists(KmdDeviceKey));
    EXPECT_THAT(os::testing::modelServiceRequests("vxkmdldr"), Contains("control 1"));
    EXPECT_THAT(os::testing::modelServiceRequests("uxsms"), Contains("control 1"));

    // The device key is back with a different value. A second disable must not save this 1 over
    // the 6 already in the backup, or the original setting would be lost.
    numbers(KmdDeviceKey, {{L"AddSources", 1}});
    const auto unfinished = installer();
    EXPECT_TRUE(unfinished->isInstallUnfinished());
    unfinished->disable();
    EXPECT_EQ(number(CoreKey + L"vxkmd\\Device0", L"AddSources"), 6u);
    // While the switch is unfinished, adapters are not switched: a restart is asked instead.
    unfinished->checkInstallation(restart);
    EXPECT_TRUE(restart);

    const auto enabling = installer();
    enabling->enable();
    EXPECT_FALSE(enabling->isInstallUnfinished());
    enabling->checkInstallation(restart);
    EXPECT_TRUE(restart);
    EXPECT_THAT(os::testing::modelServiceRequests("vxkmdldr"), Contains("start"));
}

TEST_F(ShimsDriverInstallerTest, EnableDuringAFirstConnectionLeavesTheCompositorAlone) {
    service("vxkmdldr", os::service::Stopped);
    service("uxsms", os::service::Stopped);
    const auto enabling = installer(true);
    enabling->enable();
    bool restart = false;
    enabling->checkInstallation(restart);
    EXPECT_TRUE(restart);
    // During a first connection the compositor service gets no request at all, although it is
    // stopped; the loader is started as usual.
    EXPECT_THAT(os::testing::modelServiceRequests("uxsms"), IsEmpty());
    EXPECT_THAT(os::testing::modelServiceRequests("vxkmdldr"), Contains("start"));
}

TEST_F(ShimsDriverInstallerTest, TheCheckStartsAStoppedLoaderAndFailsWhenItCannotStart) {
    // Files, driver service and settings are all in place, so the state of the loader decides the
    // result.
    write(Drivers + L"vxkmd.sys", "driver");
    write(Drivers + L"vxkmdldr.sys", "loader");
    service("vxkmd", os::service::Stopped);
    numbers(KmdDeviceKey, {{L"AddSources", 6}});
    bool restart = true;
    service("vxkmdldr", os::service::Stopped);
    EXPECT_TRUE(installer()->checkInstallation(restart));
    EXPECT_FALSE(restart);
    EXPECT_THAT(os::testing::modelServiceRequests("vxkmdldr"), Contains("start"));

    // 1058 is ERROR_SERVICE_DISABLED: a loader that cannot be started fails the check.
    service("vxkmdldr", os::service::Stopped, 1058);
    EXPECT_FALSE(installer()->checkInstallation(restart));
    service("vxkmdldr", os::service::Running);
    // DeleteFlag marks a service that Windows will delete at the next restart. The loader runs
    // again here, so the flag alone makes the check fail.
    numbers(ServicesKey + L"vxkmd", {{L"DeleteFlag", 1}});
    EXPECT_FALSE(installer()->checkInstallation(restart));
}

TEST_F(ShimsDriverInstallerTest, AMissingLibraryIsPassedOver) {
    // Gives the access list as text. "no file" keeps a file that could not be opened apart from
    // one whose list is empty.
    const auto accessList = [](const std::wstring& path) {
        const os::OwnedHandle file(os::files::openForAccessControl(path));
        std::string text = "no file";
        if (file) {
            text.clear();
            os::security::daclText(file.get(), os::security::FileObject, text);
        }
        return text;
    };
    const std::wstring library = L"C:\\Windows\\System32\\vxumdfb10.dll";
    write(library, "library");
    const std::string before = accessList(library);
    ASSERT_EQ(before.find("S-1-15-2-1"), std::string::npos) << before;
    installer(false, sys::win32::Windows10)->grantPackageAccess();
    // The first library is missing, yet the one after it gets both entries, and the missing
    // ones are not made.
    const std::string after = accessList(library);
    // Read (0x120089) and execute (0x1200a0) combine to 0x1200a9, so both grants show up as one
    // entry.
    EXPECT_NE(after.find("(A;;0x1200a9;;;S-1-15-2-1)"), std::string::npos) << after;
    EXPECT_FALSE(exists(L"C:\\Windows\\System32\\vxumdfb9.dll"));
    EXPECT_FALSE(exists(L"C:\\Windows\\System32\\vxumdfb11.dll"));
}

} // namespace
} // namespace vx::tk::cleaner::test
