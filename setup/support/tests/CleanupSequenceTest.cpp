/*
 * Plays the cleanup that runs before an installation on a model machine and checks which commands
 * it starts, in which order and under which registry state. CleanupSteps gets a FakeInstaller and
 * a RecordingCommands, so no process starts: command lines are recorded together with the mock
 * registry record at that moment. CleanupSequenceTest seeds earlier products, runs the steps for a
 * given Windows version and compares commands, uninstall entries and the maker's settings. The
 * first tests cover MockRegistry, the command lines and the search for entries on their own.
 */
#include "setup/support/cleaner/CleanupSteps.h"
#include "setup/support/cleaner/MockRegistry.h"
#include "setup/support/cleaner/UninstallEntries.h"
#include "setup/support/tests/CleanerFixture.h"

#include "core/sys/win32/WindowsVersion.h"
#include "core/sys/win32/registry/RegistryValue.h"
#include "os/Registry.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace vx::tk::cleaner {
namespace {

using sys::PackedVersion;
using sys::win32::registry::WideRegistryKeyFactory;
using sys::win32::registry::WideRegistryValue;

const std::wstring Uninstall = std::wstring(UninstallKeyPath) + L"\\";
// Product codes double as names of uninstall keys. They have to be well-formed braced GUIDs, since
// any other name yields no msiexec command.
const std::wstring ProductA = L"{11111111-2222-3333-4444-555555555555}";
const std::wstring ProductB = L"{66666666-7777-8888-9999-AAAAAAAAAAAA}";
const std::wstring GraphicsProduct = L"{BBBBBBBB-CCCC-DDDD-EEEE-FFFFFFFFFFFF}";
const std::wstring CoreProduct = L"{0D0D1230-D5A2-4880-B3AF-023905BD66B9}";

// A missing key and a missing value both give no result, which keeps them apart from a value that
// is present but empty.
std::optional<std::wstring> textValue(const std::wstring& path, const std::wstring& name) {
    const WideRegistryKeyFactory factory(0xF013F);
    if (!factory.exists(path) || !factory.open(path).hasValue(name))
        return std::nullopt;
    return WideRegistryValue(factory.open(path), name).asString();
}

std::optional<std::uint32_t> valueType(const std::wstring& path, const std::wstring& name) {
    const WideRegistryKeyFactory factory(0xF013F);
    if (!factory.exists(path))
        return std::nullopt;
    std::uint32_t type = 0;
    // Asks for the type alone, without data or size, so a value of any type can be queried.
    if (os::registry::queryValueWide(factory.open(path).getHandle(), name, &type, nullptr,
                                     nullptr) != 0)
        return std::nullopt;
    return type;
}

// What each process would have seen: its command line and the mock record at its start.
struct StartedCommand {
    std::wstring commandLine;
    std::optional<std::wstring> guid;
    std::optional<std::wstring> productCount;
};

// Starts nothing and reports success for both kinds of command. Both go into one list, so the
// order between driver and product removals is kept. Because nothing is really uninstalled, the
// seeded products are still there after a run.
class RecordingCommands final : public ICleanupCommands {
public:
    std::uint32_t runInstaller(const std::wstring& commandLine, bool) override {
        record(commandLine);
        return 0;
    }
    bool runAndWait(const std::wstring& commandLine) override {
        record(commandLine);
        return true;
    }
    std::vector<std::wstring> commandLines() const {
        std::vector<std::wstring> lines;
        for (const StartedCommand& started : started_)
            lines.push_back(started.commandLine);
        return lines;
    }

    std::vector<StartedCommand> started_;

private:
    void record(const std::wstring& commandLine) {
        // The registry is read during the call because the mock record is gone again by the time
        // the run has ended.
        StartedCommand started{commandLine, textValue(MockCorePath, L"GUID"), std::nullopt};
        const WideRegistryKeyFactory factory(0xF013F);
        // The count is read only when it is stored as a DWORD. A missing or differently typed
        // value stays empty, and the comparison with "1" then fails.
        if (valueType(MockProductsPath, L"ProductCount") == os::registry::RegDword)
            started.productCount = std::to_wstring(
                WideRegistryValue(factory.open(MockProductsPath), L"ProductCount").asDword());
        started_.push_back(started);
    }
};

// Stands in for the installer's own core functions. The version query succeeds with installedCore,
// which is empty unless a test sets it and then means that no core product is known.
class FakeInstaller final : public IInstallerServices {
public:
    bool queryInstalledCoreVersion(PackedVersion& version) override {
        version = installedCore;
        return true;
    }
    bool uninstallCoreProducts(bool wait, bool quiet, bool suppressReboot) override {
        // Counted before the possible throw, so a failing uninstall still shows up as one call.
        ++coreUninstalls;
        // Each call has to wait for the end, stay quiet and hold back the restart.
        EXPECT_TRUE(wait && quiet && suppressReboot);
        if (throwOnUninstall)
            throw std::runtime_error("the installer's operations failed");
        return true;
    }

    PackedVersion installedCore;
    int coreUninstalls = 0;
    bool throwOnUninstall = false;
};

// Holds the two doubles and the seeded machine. The expected command lines are written out in
// full, so a changed blank or switch in the builders shows up here.
class CleanupSequenceTest : public test::CleanerFixture {
protected:
    // A machine with earlier products: two of the first earlier upgrade code, the old graphics
    // kit, the core software's entry, an entry naming the upgrade code, another vendor's
    // unrelated program, the maker's key with settings of its own, and the core driver package.
    void seedEarlierProducts(const std::string& driverVersion) {
        // Both products share this upgrade code; the tests expect their removals in the order in
        // which they are added here.
        const std::wstring upgrade = earlierUpgradeCodes().front();
        os::testing::addModelMsiProduct(upgrade, ProductA, L"6.0.0.0");
        os::testing::addModelMsiProduct(upgrade, ProductB, L"6.1.0.0");
        key(Uninstall + ProductA, {{L"DisplayName", L"Vextrel Display Kit"},
                                   {L"UninstallString", L"MsiExec.exe /X" + ProductA}});
        key(Uninstall + GraphicsProduct, {{L"DisplayName", L"Vextrel Graphics"}});
        key(Uninstall + CoreProduct, {{L"DisplayName", L"Vextrel Core Software"}});
        // The upgrade codes are kept in lower case and this entry holds one in upper case, so it
        // is found only if case is ignored.
        key(Uninstall + L"VextrelUpdater",
            {{L"DisplayName", L"Vextrel Updater"},
             {L"UninstallString", L"updater.exe /remove " + upper(upgrade)}});
        // Differs from the core software's name in case alone. Display names are compared exactly,
        // so this entry has to survive.
        key(Uninstall + L"OtherApp",
            {{L"DisplayName", L"vextrel core software"}, {L"UninstallString", L"other.exe"}});
        key(L"HKLM\\Software\\Vextrel", {{L"ConfigRoot", L"C:\\ProgramData\\Vextrel"}});
        // The mock record uses the same value and replaces it with 0 for a while, so this text
        // shows whether the old value came back.
        key(L"HKLM\\Software\\Vextrel\\Core", {{L"GUID", L"{core-guid}"}});
        key(L"HKLM\\Software\\Vextrel\\Options\\Display", {{L"Mode", L"1"}});
        key(L"HKLM\\Software\\Vextrel\\ShimsBackup", {{L"Device0", L"kept"}});
        write(L"C:\\Windows\\inf\\oem3.inf",
              "[Version]\r\nClassGuid={9A5C6D2E-3B1F-4C8A-9E07-5D4B2A1C0F36}\r\n"
              "Provider=Vextrel Corp.\r\nDriverVer=01/01/2014," +
                  driverVersion + "\r\n");
    }
    static std::wstring upper(std::wstring text) {
        for (wchar_t& c : text)
            c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
        return text;
    }
    static std::wstring msiexec(const std::wstring& code) {
        // The two blanks after /qn belong to the command line, as the comparison is by exact text.
        return L"\"C:\\Windows\\System32\\msiexec.exe\" /qn  /x " + code +
               L" /norestart REBOOT=ReallySuppress";
    }
    static std::wstring pnputil(const std::wstring& package) {
        return L"\"C:\\Windows\\System32\\pnputil.exe\" -f -d " + package;
    }
    // Builds new steps for each run, so between two runs only the doubles and the model machine
    // carry state over.
    void run(int windowsVersion) { CleanupSteps(installer_, commands_).run(windowsVersion); }

    // The maker's own settings outlive every mock record.
    void expectMakerSettingsKept() {
        // Needs the four values below to be seeded before the run. The GUID check proves that the
        // mock's 0 was replaced by the old value.
        EXPECT_EQ(textValue(L"HKLM\\Software\\Vextrel", L"ConfigRoot"),
                  L"C:\\ProgramData\\Vextrel");
        EXPECT_EQ(textValue(MockCorePath, L"GUID"), L"{core-guid}");
        EXPECT_EQ(textValue(L"HKLM\\Software\\Vextrel\\Options\\Display", L"Mode"), L"1");
        EXPECT_EQ(textValue(L"HKLM\\Software\\Vextrel\\ShimsBackup", L"Device0"), L"kept");
        EXPECT_FALSE(keyExists(MockProductsPath));
    }

    FakeInstaller installer_;
    RecordingCommands commands_;
};

TEST_F(CleanupSequenceTest, TheMockHoldsTheMinimalRecordAndLeavesNothingOnACleanMachine) {
    {
        // The record lives as long as this object: the constructor writes it and the destructor
        // takes it away. The inner braces end its life before the checks that follow them.
        const MockRegistry mock;
        EXPECT_EQ(textValue(MockCorePath, L"GUID"), L"0");
        EXPECT_EQ(valueType(MockCorePath, L"GUID"), os::registry::RegSz);
        EXPECT_EQ(valueType(MockProductsPath, L"ProductCount"), os::registry::RegDword);
        EXPECT_EQ(WideRegistryValue(WideRegistryKeyFactory(0xF013F).open(MockProductsPath),
                                    L"ProductCount")
                      .asDword(),
                  1u);
    }
    EXPECT_FALSE(keyExists(MockRootPath));
    EXPECT_TRUE(keyExists(L"HKLM\\Software"));
}

// An existing GUID is replaced while the mock lives and restored afterwards. Version, which lies
// in the same key, and the maker's other keys come through unchanged.
TEST_F(CleanupSequenceTest, TheMockTakesAwayOnlyWhatItAdded) {
    key(L"HKLM\\Software\\Vextrel", {{L"ConfigRoot", L"C:\\ProgramData\\Vextrel"}});
    key(L"HKLM\\Software\\Vextrel\\Core", {{L"GUID", L"{core-guid}"}, {L"Version", L"8.0.1.0"}});
    key(L"HKLM\\Software\\Vextrel\\Options\\Display", {{L"Mode", L"1"}});
    key(L"HKLM\\Software\\Vextrel\\ShimsBackup", {{L"Device0", L"kept"}});
    {
        const MockRegistry mock;
        EXPECT_EQ(textValue(MockCorePath, L"GUID"), L"0");
        EXPECT_TRUE(keyExists(MockProductsPath));
    }
    expectMakerSettingsKept();
    EXPECT_EQ(textValue(MockCorePath, L"Version"), L"8.0.1.0");
}

TEST_F(CleanupSequenceTest, CommandLinesKeepTheirBlanks) {
    EXPECT_EQ(msiexecRemoveCommand(ProductA, true, true), msiexec(ProductA));
    // Without quiet and restart suppression the command uses /qb and ends in a blank after the
    // product code.
    EXPECT_EQ(msiexecRemoveCommand(ProductA, false, false),
              L"\"C:\\Windows\\System32\\msiexec.exe\" /qb  /x " + ProductA + L" ");
    for (const std::wstring& code : earlierUpgradeCodes()) {
        EXPECT_TRUE(isBracedGuid(code));
        // Lowers each code and expects it unchanged, so a code added to the list in upper case
        // fails here.
        EXPECT_EQ(code, [](std::wstring text) {
            for (wchar_t& c : text)
                c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
            return text;
        }(code));
    }
}

// The name in entry A differs in case and is not found, while the code in entry B is found despite
// its case.
TEST_F(CleanupSequenceTest, EntriesMatchByExactNameOrByCodeInAnyCase) {
    key(Uninstall + L"A", {{L"DisplayName", L"vextrel core software"}});
    key(Uninstall + L"B", {{L"UninstallString", L"x.exe {ABCDEF00-1111-2222-3333-444444444444}"}});
    std::wstring name;
    EXPECT_FALSE(findUninstallEntryName(displayNameEquals(L"Vextrel Core Software"), name));
    EXPECT_TRUE(findUninstallEntryName(
        uninstallStringContains(L"{abcdef00-1111-2222-3333-444444444444}"), name));
    EXPECT_EQ(name, L"B");
    // Every text contains the empty string, so an empty code has to match nothing; otherwise the
    // search would return some unrelated entry.
    EXPECT_FALSE(findUninstallEntryName(uninstallStringContains(L""), name));
}

// Removing an entry does not reach below it: with the Patches key underneath, Core stays although
// its display name matches.
TEST_F(CleanupSequenceTest, AnEntryWithSubKeysStays) {
    key(Uninstall + L"Core\\Patches", {});
    key(Uninstall + L"Core", {{L"DisplayName", L"Vextrel Core Software"}});
    CleanupSteps(installer_, commands_).removeCoreUninstallEntry();
    EXPECT_TRUE(keyExists(Uninstall + L"Core"));
}

// The entry's key name would become the product code on the command line, where this one would add
// a switch and a package. The builder refuses it and no command is started.
TEST_F(CleanupSequenceTest, AnEntryNameThatIsNoProductCodeNeverReachesMsiexec) {
    key(Uninstall + L"x /i evil.msi", {{L"DisplayName", L"Vextrel Graphics"}});
    CleanupSteps(installer_, commands_).uninstallByDisplayName(L"Vextrel Graphics");
    EXPECT_TRUE(commands_.started_.empty());
}

// The seed holds everything that a run on Windows 8.1 would remove, yet these three versions start
// no command and delete no entry.
TEST_F(CleanupSequenceTest, OlderSystemsAndWindows10UpTo10586AreLeftAlone) {
    seedEarlierProducts("7.3.0.0");
    for (const int version :
         {int(sys::win32::Windows7), int(sys::win32::Windows8), int(sys::win32::Windows10)}) {
        run(version);
        EXPECT_TRUE(commands_.started_.empty()) << version;
    }
    EXPECT_TRUE(keyExists(Uninstall + CoreProduct));
    EXPECT_TRUE(keyExists(Uninstall + L"VextrelUpdater"));
    EXPECT_TRUE(exists(L"C:\\Windows\\inf\\oem3.inf"));
    expectMakerSettingsKept();
}

// The old driver package goes first, then both products of the upgrade code, then the graphics kit
// found by its display name. The entries of the core software and the updater are deleted directly
// from the registry.
TEST_F(CleanupSequenceTest, Windows81RemovesTheOlderCoreAndEarlierProducts) {
    seedEarlierProducts("7.3.0.0");
    run(sys::win32::Windows81);

    EXPECT_EQ(commands_.commandLines(),
              (std::vector<std::wstring>{pnputil(L"C:\\Windows\\inf\\oem3.inf"), msiexec(ProductA),
                                         msiexec(ProductB), msiexec(GraphicsProduct)}));
    // Begins at 1 because the first command is the pnputil call; the mock record is checked for
    // the msiexec calls that follow it.
    for (std::size_t at = 1; at < commands_.started_.size(); ++at) {
        EXPECT_EQ(commands_.started_[at].guid, L"0");
        EXPECT_EQ(commands_.started_[at].productCount, L"1");
    }
    EXPECT_FALSE(keyExists(Uninstall + CoreProduct));
    EXPECT_FALSE(keyExists(Uninstall + L"VextrelUpdater"));
    EXPECT_TRUE(keyExists(Uninstall + L"OtherApp"));
    // Still there because the recorder does not run msiexec, and the steps leave this entry alone.
    EXPECT_TRUE(keyExists(Uninstall + ProductA));
    expectMakerSettingsKept();
}

// A package at 7.4.50415.0 is not old enough to go, so the pnputil call drops out and the three
// product removals remain.
TEST_F(CleanupSequenceTest, Windows81KeepsACurrentDriverPackage) {
    seedEarlierProducts("7.4.50415.0");
    run(sys::win32::Windows81);
    EXPECT_EQ(commands_.commandLines(),
              (std::vector<std::wstring>{msiexec(ProductA), msiexec(ProductB),
                                         msiexec(GraphicsProduct)}));
}

// A known core product stops the whole run: even the old driver package and the earlier products
// stay.
TEST_F(CleanupSequenceTest, Windows81ActsOnlyWithoutAKnownCoreProduct) {
    seedEarlierProducts("7.3.0.0");
    installer_.installedCore = PackedVersion(8, 0, 0, 0);
    run(sys::win32::Windows81);
    EXPECT_TRUE(commands_.started_.empty());
    EXPECT_TRUE(keyExists(Uninstall + CoreProduct));
    expectMakerSettingsKept();
}

TEST_F(CleanupSequenceTest, Windows81WithARecordedVersionUninstallsOnlyAnOlderCore) {
    seedEarlierProducts("7.3.0.0");
    struct Case {
        const wchar_t* recorded;
        int coreUninstalls;
        std::size_t commands;
    };
    for (const Case& c : {Case{L"7.3.1.0", 1, 3}, Case{L"7.4.50415.0", 0, 0},
                          Case{L"8.0.0.0", 0, 0}, Case{L"seven", 0, 0}}) {
        // The doubles outlive each turn, so the count and the list start again from zero.
        installer_.coreUninstalls = 0;
        commands_.started_.clear();
        key(MockCorePath, {{L"Version", c.recorded}});
        run(sys::win32::Windows81);
        EXPECT_EQ(installer_.coreUninstalls, c.coreUninstalls) << c.recorded;
        EXPECT_EQ(commands_.started_.size(), c.commands) << c.recorded;
    }
    // With a recorded version the core goes through the installer's uninstall, and its entry is
    // not deleted directly.
    EXPECT_TRUE(keyExists(Uninstall + CoreProduct));
}

// The exception must not leave the run: the one attempt is counted, and the three product removals
// follow all the same.
TEST_F(CleanupSequenceTest, AFailingCoreUninstallStillRemovesEarlierProducts) {
    seedEarlierProducts("7.3.0.0");
    key(MockCorePath, {{L"Version", L"7.3.1.0"}});
    installer_.throwOnUninstall = true;
    run(sys::win32::Windows81);
    EXPECT_EQ(installer_.coreUninstalls, 1);
    EXPECT_EQ(commands_.started_.size(), 3u);
}

TEST_F(CleanupSequenceTest, Windows10WithoutTracesChangesNothing) {
    seedEarlierProducts("7.3.0.0");
    // With the seeded INF gone, what remains are registry entries and installed products. These
    // alone are no trace, so the run starts nothing.
    remove(os::testing::modelFilePath(L"C:\\Windows\\inf\\oem3.inf").c_str());
    run(sys::win32::Windows10After10586);
    EXPECT_TRUE(commands_.started_.empty());
    EXPECT_TRUE(keyExists(Uninstall + CoreProduct));
    expectMakerSettingsKept();
}

TEST_F(CleanupSequenceTest, Windows10WithALibraryInTheNativeSystemFolderSweepsEverything) {
    seedEarlierProducts("7.3.0.0");
    remove(os::testing::modelFilePath(L"C:\\Windows\\inf\\oem3.inf").c_str());
    // This one library is enough to set off the sweep. The INF was removed above, so no driver
    // command appears among the three expected ones.
    write(L"C:\\Windows\\System32\\vxumd64.dll", "old");
    run(sys::win32::Windows10After10586);

    const std::vector<std::wstring> started = commands_.commandLines();
    EXPECT_EQ(started, (std::vector<std::wstring>{msiexec(ProductA), msiexec(ProductB),
                                                  msiexec(GraphicsProduct)}));
    EXPECT_FALSE(keyExists(Uninstall + CoreProduct));
    EXPECT_FALSE(keyExists(Uninstall + L"VextrelUpdater"));
    EXPECT_TRUE(keyExists(Uninstall + L"OtherApp"));
}

// Adds one thing at a time, so each answer shows what the last addition changed. The empty folders
// and vextrelmanager.exe leave the answer at no; VextrelCore.dat turns it to yes.
TEST_F(CleanupSequenceTest, Windows10FindsEachTrace) {
    EXPECT_FALSE(CleanupSteps(installer_, commands_).isRedstoneCleanupNeeded());
    makeFolder(L"C:\\Program Files\\Vextrel Core Software\\bin\\x64");
    EXPECT_FALSE(CleanupSteps(installer_, commands_).isRedstoneCleanupNeeded());
    write(L"C:\\Program Files\\Vextrel Core Software\\bin\\x64\\vextrelmanager.exe", "x");
    EXPECT_FALSE(CleanupSteps(installer_, commands_).isRedstoneCleanupNeeded());
    write(L"C:\\Program Files\\Vextrel Core Software\\bin\\x64\\VextrelCore.dat", "x");
    EXPECT_TRUE(CleanupSteps(installer_, commands_).isRedstoneCleanupNeeded());
}

// A leftover seen only through a link, or a link back to its own folder, is no trace.
TEST_F(CleanupSequenceTest, TraceWalksDoNotEnterLinks) {
    makeFolder(L"C:\\Program Files\\Vextrel Core Software\\bin");
    write(L"C:\\Elsewhere\\VextrelCore.dat", "x");
    // The target holds VextrelCore.dat, which would count as a trace if the walk entered the link.
    ASSERT_TRUE(os::testing::plantFileLink(L"C:\\Program Files\\Vextrel Core Software\\bin\\other",
                                           L"C:\\Elsewhere"));
    // Leads back above its own folder, so a walk that followed it would go round without end.
    ASSERT_TRUE(os::testing::plantFileLink(L"C:\\Program Files\\Vextrel Core Software\\bin\\loop",
                                           L"C:\\Program Files\\Vextrel Core Software"));
    EXPECT_FALSE(CleanupSteps(installer_, commands_).isRedstoneCleanupNeeded());
}

} // namespace
} // namespace vx::tk::cleaner
