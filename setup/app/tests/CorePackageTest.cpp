/*
 * Exercises the core package from its command line to its removal: corePropertyLine() builds the
 * properties, extractCoreInstaller() finds the executable, and ApplicationInstaller checks, runs
 * and uninstalls it. The tests change environment_, resources_ or plan_ and call again, because
 * context_ refers to those same objects and sees each change. Commands are recorded in
 * environment_.runner, whose answers supply the exit codes, so no package really starts. isValid()
 * has to succeed before run(), while uninstall() works from the registry alone. The last test
 * compares installed versions with those the resources carry.
 */
#include "setup/app/run/CorePackage.h"
#include "setup/app/payload/PayloadFolder.h"
#include "setup/app/run/ApplicationInstaller.h"
#include "setup/app/tests/SetupWorld.h"
#include "setup/app/tests/SystemPrograms.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vx::app::setupInstall {
namespace {

using tk::installer::test::msiexecPath;

class CorePackageTest : public test::SetupWorld {
protected:
    // The base set-up comes first. The ASSERT ends the test when no payload folder could be made,
    // since the driver and log paths in the line are built from that folder.
    void SetUp() override {
        SetupWorld::SetUp();
        ASSERT_TRUE(payload_.create());
        plan_.settings.silent = true;
        plan_.settings.suppressEula = true;
    }
    // Builds the line anew at each call, so a test may change a setting and ask again.
    std::wstring line() { return corePropertyLine(context_, payload_.path(), plan_); }
    static bool has(const std::wstring& text, const std::wstring& piece) {
        return text.find(piece) != std::wstring::npos;
    }

    PayloadFolder payload_;
    MUPLogger updateLog_;
    // Declared after updateLog_, to which it is bound, because members are constructed in the
    // order of their declaration. The 1033 is the language that returns as /exelang 1033.
    SetupContext context_{environment_, resources_, updateLog_, false, 1033};
    InstallPlan plan_;
};

TEST_F(CorePackageTest, ASilentLaterWindows10LineCarriesTheBrandingInOrder) {
    const std::wstring text = line();
    const std::wstring start = L"/exelang 1033 ALLOW64BIT=Yes VX_NO_EULA=Yes "
                               L"VX_PRODUCT_NAME=\"Vextrel Graphics\" VX_BRANDING_UPGRADE_CODE="
                               L"\"{78A36ACD-80D5-490f-B4C4-83D7FCC08391}\" "
                               L"VX_BRANDING_PRODUCT_CODE=\"{DFDA7E2C-585B-4BA1-8C93-"
                               L"31F7865E5D2C}\" VX_BRANDING_CAB=\"";
    // Comparing a whole prefix fixes the order of the properties as well as their presence. It
    // stops at the opening quote of the cabinet path, which this test leaves open.
    EXPECT_EQ(text.substr(0, start.size()), start) << sys::toNarrow(text);
    const std::wstring rest =
        L" VX_BRANDING_NEW_DEVICE_ACTIVITY=mirror /qn VX_ID_USBDRIVER_PATH=\"" +
        sys::joinPath(payload_.path(), L"VXIDUSB\\x64") + L"\" /lv \"";
    EXPECT_TRUE(has(text, rest)) << sys::toNarrow(text);
    EXPECT_TRUE(has(text, L"\\VXC")) << sys::toNarrow(text);
    // The last five characters are .LOG and the closing quote, so the log path must end the line.
    EXPECT_EQ(text.substr(text.size() - 5), L".LOG\"");
    EXPECT_FALSE(has(text, L"VX_BRANDING_BANNER"));
}

TEST_F(CorePackageTest, OlderWindowsAndSwitchesChangeTheirPieces) {
    environment_.versionIndex = 10;
    environment_.wow64 = false;
    plan_.settings.silent = false;
    plan_.settings.suppressEula = false;
    plan_.settings.systemCheckMode = 2;
    // Without the cabinet resource the property is left out altogether, not passed with an empty
    // path.
    resources_.executables.erase(BrandingCabResource);
    const std::wstring text = line();
    EXPECT_TRUE(has(text, L" ALLOW64BIT=No VX_PRODUCT_NAME=")) << sys::toNarrow(text);
    // The leading quote closes the product name, which pins the system check property between that
    // name and the upgrade code.
    EXPECT_TRUE(has(text, L"\" VX_SKIP_SYSTEM_CHECK=Yes VX_BRANDING_UPGRADE_CODE="));
    // At index 10 both the property name and the folder differ from the later case:
    // VX_USBDRIVER_PATH with NAZO, not VX_ID_USBDRIVER_PATH with VXIDUSB\x64.
    EXPECT_TRUE(has(text, L" VX_BRANDING_NEW_DEVICE_ACTIVITY=extend VX_USBDRIVER_PATH=\"" +
                              sys::joinPath(payload_.path(), L"NAZO") + L"\""));
    EXPECT_FALSE(has(text, L"/qn"));
    EXPECT_FALSE(has(text, L"VX_BRANDING_CAB"));
    // Mode 1 asks to ignore the system check, where mode 2 above asked to skip it.
    plan_.settings.systemCheckMode = 1;
    EXPECT_TRUE(has(line(), L" VX_IGNORE_SYSTEM_CHECK=Yes"));
}

TEST_F(CorePackageTest, TheExecutableComesFromItsResourceOrTheOlderPayload) {
    const std::wstring embedded = extractCoreInstaller(context_, payload_.path());
    EXPECT_EQ(read(embedded), "MZ core package x64");
    environment_.wow64 = false;
    EXPECT_EQ(read(extractCoreInstaller(context_, payload_.path())), "MZ core package x86");
    // Index 12 is still on the older side: the result is the path of a file in the payload folder,
    // whatever the core resources hold. From 13 on the executable comes from a resource.
    environment_.versionIndex = 12;
    EXPECT_EQ(extractCoreInstaller(context_, payload_.path()),
              sys::joinPath(payload_.path(), L"NAZO\\VextrelCore.dat"));
    environment_.versionIndex = 13;
    // A missing resource gives an empty path, not an exception, so callers have to test for it.
    resources_.executables.erase(LaterCoreInstaller32Resource);
    EXPECT_EQ(extractCoreInstaller(context_, payload_.path()), L"");
}

TEST_F(CorePackageTest, ThePackageRunsUnderAnExeNameAndItsExitCodeIsMapped) {
    const std::wstring package = at(L"VextrelCore64.dat");
    write(package, "MZ stand-in");
    // These are Windows Installer codes: 3010 asks for a restart and 1641 says one has begun, so
    // both map to RestartRequired, and 1603 is a fatal error.
    const std::pair<std::uint32_t, InstallerResult> cases[] = {
        {0, Success}, {3010, RestartRequired}, {1641, RestartRequired}, {1603, Failure}};
    for (const auto& [exitCode, result] : cases) {
        // Each answer pairs whether the process started with its exit code.
        environment_.runner.answers = {{true, exitCode}};
        ApplicationInstaller installer(environment_, package, L"/qn", L"SOFTWARE\\Vextrel\\Core",
                                       L"GUID", L"");
        ASSERT_EQ(installer.isValid(), Success);
        EXPECT_EQ(installer.run(), result) << exitCode;
    }
    // Quoted: a payload folder below a name with blanks starts the package, not a shorter name.
    EXPECT_EQ(environment_.runner.commands.back(), L"\"" + at(L"VextrelCore64.exe") + L"\" /qn");
    // The .exe name exists only for the run; the .dat package has it no longer afterwards.
    EXPECT_FALSE(os::files::exists(at(L"VextrelCore64.exe")));
    // The process did not start, so its exit code of 0 must not be taken for success.
    environment_.runner.answers = {{false, 0}};
    ApplicationInstaller unstarted(environment_, package, L"", L"k", L"v", L"");
    ASSERT_EQ(unstarted.isValid(), Success);
    EXPECT_EQ(unstarted.run(), Failure);
}

// The package runs elevated: Windows Installer writes its log in the payload folder, which no
// other user can reach, never in the user's temporary folder, where a link or a file planted
// under its name would take the elevated writes. The user finds a copy there after the run.
TEST_F(CorePackageTest, ThePackageLogsWhereNoUserReachesAndTheUserGetsACopy) {
    EXPECT_TRUE(has(line(), L" /lv \"" + payload_.path())) << sys::toNarrow(line());
    // The log name depends on the folder and stays the same between calls, which lets the command
    // line and the installer name one file independently.
    const std::wstring log = coreLogPath(payload_.path());
    EXPECT_TRUE(has(line(), L" /lv \"" + log + L"\"")) << sys::toNarrow(line());

    const std::wstring package = at(L"VextrelCore64.dat");
    write(package, "MZ stand-in");
    std::wstring temporary;
    ASSERT_TRUE(os::files::temporaryFolder(temporary));
    // Searches afresh at each call, so the same lambda shows the state before and after a copy is
    // made.
    const auto copies = [&] {
        std::vector<std::wstring> names;
        for (const os::files::Entry& entry : os::files::findEntries(temporary, L"VXC????.LOG"))
            names.push_back(entry.name);
        return names;
    };
    ApplicationInstaller installer(environment_, package, L"/qn", L"k", L"v", log);
    ASSERT_EQ(installer.isValid(), Success);
    // A run in which the package wrote no log leaves no copy.
    EXPECT_EQ(installer.run(), Success);
    EXPECT_TRUE(copies().empty());
    // The test writes the log itself, as the runner starts nothing that could. The second run()
    // goes through on the isValid() made before the first.
    write(log, "the package's lines");
    EXPECT_EQ(installer.run(), Success);
    const std::vector<std::wstring> made = copies();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(read(temporary + made[0]), "the package's lines");
}

TEST_F(CorePackageTest, TheCheckedPackageCannotBeReplacedBeforeItRuns) {
    const std::wstring package = at(L"VextrelCore64.dat");
    write(package, "MZ checked");
    write(at(L"evil.exe"), "MZ replacement");
    // No isValid() call here: run() must refuse and record no command, even though the file is in
    // place.
    ApplicationInstaller unchecked(environment_, package, L"", L"k", L"v", L"");
    EXPECT_EQ(unchecked.run(), Failure);
    EXPECT_TRUE(environment_.runner.commands.empty());

    ApplicationInstaller installer(environment_, package, L"", L"k", L"v", L"");
    ASSERT_EQ(installer.isValid(), Success);
    // From a successful isValid() on, the file can be neither overwritten, deleted nor moved, so
    // what runs is what was checked.
    EXPECT_FALSE(os::files::copyFile(at(L"evil.exe"), package, false));
    EXPECT_FALSE(os::files::deleteFile(package));
    EXPECT_FALSE(os::files::moveFile(package, at(L"moved.dat")));
    EXPECT_EQ(installer.run(), Success);
    // Exactly one command: the refused run above added none.
    ASSERT_EQ(environment_.runner.commands.size(), 1u);
    EXPECT_EQ(read(package), "MZ checked");
}

TEST_F(CorePackageTest, UninstallRemovesTheRecordedProductOnly) {
    // x.exe is not written by this test, because uninstall() needs neither the package nor a prior
    // isValid().
    ApplicationInstaller installer(environment_, at(L"x.exe"), L"", L"SOFTWARE\\Vextrel\\Core",
                                   L"GUID", L"");
    // With no product recorded there is nothing to remove, and that counts as Failure. The next
    // value starts with a well-formed identifier but has text after it; the whole value must be an
    // identifier, or the extra text would reach the msiexec command line.
    EXPECT_EQ(installer.uninstall(), Failure);
    set("SOFTWARE\\Vextrel\\Core", "GUID", "{12345678-1234-1234-1234-123456789ABC} & calc");
    EXPECT_EQ(installer.uninstall(), Failure);
    EXPECT_TRUE(environment_.runner.commands.empty());
    set("SOFTWARE\\Vextrel\\Core", "GUID", "{12345678-1234-1234-1234-123456789ABC}");
    EXPECT_EQ(installer.uninstall(), Success);
    EXPECT_EQ(environment_.runner.commands,
              (std::vector<std::wstring>{msiexecPath() +
                                         L" /qr /x {12345678-1234-1234-1234-123456789ABC}"}));
}

TEST_F(CorePackageTest, OnlyASignedProgramIsAValidPackage) {
    write(at(L"program.dat"), "MZ program");
    write(at(L"text.dat"), "plain text");
    EXPECT_EQ(ApplicationInstaller(environment_, at(L"missing.dat"), L"", L"", L"", L"").isValid(),
              Failure);
    EXPECT_EQ(ApplicationInstaller(environment_, L"", L"", L"", L"", L"").isValid(), Failure);
    // Windows reads a program's whole image header, which the stand-ins do not carry.
    if (os::testing::modelFilePath(L"C:\\").empty())
        return;
    EXPECT_EQ(ApplicationInstaller(environment_, at(L"program.dat"), L"", L"", L"", L"").isValid(),
              Success);
    EXPECT_EQ(ApplicationInstaller(environment_, at(L"text.dat"), L"", L"", L"", L"").isValid(),
              Failure);
    // The same file passed a moment ago, so the signature alone now decides.
    environment_.signedByMaker = false;
    EXPECT_EQ(ApplicationInstaller(environment_, at(L"program.dat"), L"", L"", L"", L"").isValid(),
              Failure);
}

TEST_F(CorePackageTest, UpToDateTestsCompareWithTheCarriedVersions) {
    struct Case {
        const char* installed;
        int versionIndex;
        bool upToDate;
    };
    const Case cases[] = {
        {nullptr, 13, false},         {"8.0.644.0", 7, true},   {"8.0.700.1", 12, true},
        {"8.0.629.0", 13, true},      {"8.0.629.0", 12, false}, {"8.0.628.9", 13, false},
        {"not a version", 13, false},
    };
    for (const Case& item : cases) {
        // Clears the version of the previous row, which would otherwise answer for the row that
        // installs none.
        os::registry::deleteTree(machine(), "SOFTWARE\\Vextrel\\Core");
        if (item.installed != nullptr)
            setCoreVersion(item.installed);
        environment_.versionIndex = item.versionIndex;
        EXPECT_EQ(isCoreUpToDate(resources_, environment_), item.upToDate)
            << (item.installed ? item.installed : "none") << " at " << item.versionIndex;
    }
    EXPECT_FALSE(isProductUpToDate(resources_, environment_, L"Vextrel Graphics"));
    setProductVersion("8.0.693.0");
    EXPECT_TRUE(isProductUpToDate(resources_, environment_, L"Vextrel Graphics"));
    setProductVersion("8.0.692.9");
    EXPECT_FALSE(isProductUpToDate(resources_, environment_, L"Vextrel Graphics"));

    // A record that carries neither version leaves nothing to install, so both tests report up to
    // date, although the installed core version is still unreadable and the product is at
    // 8.0.692.9.
    resources_.properties = test::propertiesBytes({false, {}, false, {}, {}});
    EXPECT_TRUE(isCoreUpToDate(resources_, environment_));
    EXPECT_TRUE(isProductUpToDate(resources_, environment_, L"Vextrel Graphics"));
    // A missing record is an error and must not be mistaken for a record without versions.
    resources_.properties.reset();
    EXPECT_THROW(isCoreUpToDate(resources_, environment_), std::runtime_error);
}

} // namespace
} // namespace vx::app::setupInstall
