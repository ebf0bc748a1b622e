/*
 * Runs the cleaner's deleting steps against the fixture's model machine and checks both what goes
 * and what must stay. Each test plants files, registry keys, links or services, calls one step or
 * the whole sweep, and then looks at what is left. UpperFilterTest and CoreKeyLinkTest extend the
 * sweep fixture with a running filter service and with a registry link. Faults set through
 * os::testing, such as a denied key, stay in force until they are cleared, so tests clear them
 * before reading the affected keys back.
 */
#include "setup/support/cleaner/Cleaner.h"
#include "setup/support/cleaner/FolderSafety.h"
#include "setup/support/cleaner/RemoveCoreKeyLink.h"
#include "setup/support/tests/CleanerFixture.h"

#include "core/sys/text/StringUtils.h"
#include "os/Error.h"
#include "os/Registry.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

namespace vx::tk::cleaner {
namespace {

using sys::PackedVersion;

constexpr wchar_t System[] = L"C:\\Windows\\System32\\";

class CleanerSweepTest : public test::CleanerFixture {
protected:
    // The version limit is the highest 64-bit value, so no file version lies above it and the
    // limit itself keeps nothing.
    Cleaner cleaner_{PackedVersion(~0ull), "CleanerTest"};
};

// Several properties decide. Of the two nazoco.dll copies the one with 40960 bytes goes and the
// one with 40961 stays. The vxcore.dll whose company name is written in lower case stays, while
// vxusb.dll goes by its product name and vxumd9.dll goes although it has no version strings.
TEST_F(CleanerSweepTest, OldSystemFilesGoOnlyWhenTheyAreTheMakers) {
    write(std::wstring(System) + L"nazoco.dll", std::string(40960, 'x'));
    write(L"C:\\Windows\\SysWOW64\\nazoco.dll", std::string(40961, 'x'));
    write(std::wstring(System) + L"vxcore.dll", "MZ");
    write(std::wstring(System) + L"vxcore.dll.strings", "CompanyName=vextrel corp.\n");
    write(std::wstring(System) + L"vxusb.dll", "MZ");
    write(std::wstring(System) + L"vxusb.dll.strings", "ProductName=Quorrin USB Graphics\n");
    write(std::wstring(System) + L"vxumd9.dll", "MZ");
    cleaner_.removeOldSystemFiles();
    EXPECT_FALSE(exists(std::wstring(System) + L"nazoco.dll"));
    EXPECT_TRUE(exists(L"C:\\Windows\\SysWOW64\\nazoco.dll"));
    EXPECT_TRUE(exists(std::wstring(System) + L"vxcore.dll"));
    EXPECT_FALSE(exists(std::wstring(System) + L"vxusb.dll"));
    EXPECT_FALSE(exists(std::wstring(System) + L"vxumd9.dll"));
}

TEST_F(CleanerSweepTest, TheNameVersionDecidesAndALoadedFileGoesAtTheRestart) {
    const std::wstring newer = std::wstring(System) + L"vxcoinst_9.1.2.3.dll";
    const std::wstring older = std::wstring(System) + L"vxcoinst_1.1.2.3.dll";
    for (const auto& path : {newer, older}) {
        write(path, "MZ");
        write(path + L".strings", "CompanyName=Vextrel Corp.\nProductVersion=1.0.0.0\n");
    }
    const std::wstring loaded = std::wstring(System) + L"vxcore.dll";
    write(loaded, "MZ");
    write(loaded + L".strings", "CompanyName=Vextrel Corp.\n");
    ASSERT_TRUE(os::testing::setFileInUse(loaded, true));

    deleteFromSystemFolders(L"vxcoinst*.dll", true, PackedVersion(5, 0, 0, 0), log_);
    deleteFromSystemFolders(L"vxcore.dll", true, PackedVersion(5, 0, 0, 0), log_);
    EXPECT_TRUE(exists(newer));
    EXPECT_FALSE(exists(older));
    // The file in use has left its name at once, before any restart, so a new file could take that
    // name.
    EXPECT_FALSE(exists(loaded));
    const auto pending = os::testing::pendingRestartDeletes();
    ASSERT_EQ(pending.size(), 1u);
    // The waiting file keeps its old path with a braced GUID appended: 32 digits, four hyphens and
    // two braces make the 38 extra characters.
    EXPECT_EQ(pending[0].rfind(loaded + L"{", 0), 0u);
    EXPECT_EQ(pending[0].size(), loaded.size() + 38);
}

// Gives each test a running filter service, plus helpers that write and read the UpperFilters list
// of the display class in a chosen control set. The tests then compare those lists with the fate
// of the service.
class UpperFilterTest : public CleanerSweepTest {
protected:
    void SetUp() override {
        CleanerSweepTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so this one has to stop by
        // itself before it installs a service.
        if (IsSkipped())
            return;
        os::testing::ModelServiceState running;
        running.currentState = 4;
        ASSERT_TRUE(os::testing::installModelService("vextrelfilter", 3, running));
    }
    static std::wstring classKey(const std::wstring& controlSet) {
        return L"HKLM\\System\\" + controlSet +
               L"\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}";
    }
    static void writeFilters(const std::wstring& controlSet, const std::vector<std::string>& list) {
        // The key has to exist before the factory opens it. The path is narrowed character by
        // character, which is right for ASCII paths such as these.
        key(classKey(controlSet));
        const std::wstring wide = classKey(controlSet);
        const std::string path(wide.begin(), wide.end());
        const sys::win32::registry::NarrowRegistryKeyFactory factory(0xF013F);
        sys::win32::registry::NarrowRegistryValue(
            factory.open(path), "UpperFilters",
            sys::win32::registry::NarrowRegistryValue::Unchecked())
            .set(list);
    }
    // A missing value and an empty list both come back as an empty vector. A test that needs to
    // tell them apart has to ask hasValue.
    static std::vector<std::string> filters(const std::wstring& controlSet) {
        const std::wstring wide = classKey(controlSet);
        const sys::win32::registry::NarrowRegistryKeyFactory factory(0xF013F);
        const auto k = factory.open(std::string(wide.begin(), wide.end()));
        if (!k.hasValue("UpperFilters"))
            return {};
        return k.value("UpperFilters").asMultiString();
    }
    // A deleted service's key goes with the last handle to it.
    static bool serviceDeleted() {
        return !keyExists(L"HKLM\\SYSTEM\\CurrentControlSet\\Services\\vextrelfilter");
    }
};

// The list in ControlSet001 becomes empty, so the value itself is deleted. In ControlSet002 both
// entries of the filter go, and the two OtherFilter entries come back as one. The Select key is no
// control set: its list is left alone and does not hold up the deletion of the service.
TEST_F(UpperFilterTest, EveryEntryOfTheFilterGoesBeforeItsService) {
    writeFilters(L"ControlSet001", {"VextrelFilter"});
    writeFilters(L"ControlSet002",
                 {"OtherFilter", "VextrelFilter", "OtherFilter", "VextrelFilter"});
    writeFilters(L"Select", {"VextrelFilter"});
    cleaner_.removeServicesAndFilters();
    EXPECT_FALSE(hasValue(classKey(L"ControlSet001"), L"UpperFilters"));
    EXPECT_EQ(filters(L"ControlSet002"), std::vector<std::string>{"OtherFilter"});
    EXPECT_EQ(filters(L"Select"), std::vector<std::string>{"VextrelFilter"});
    EXPECT_TRUE(serviceDeleted());
}

// Windows cannot start a device whose class still lists a filter without a service. When one list
// cannot be rewritten, the service therefore has to stay, or the display devices of that control
// set would fail.
TEST_F(UpperFilterTest, TheServiceStaysWhileAListStillNamesTheFilter) {
    writeFilters(L"ControlSet001", {"VextrelFilter", "OtherFilter"});
    ASSERT_TRUE(
        os::testing::denyRegistryKey("HKEY_LOCAL_MACHINE\\System\\ControlSet001\\Control\\Class\\"
                                     "{4D36E968-E325-11CE-BFC1-08002BE10318}"));
    cleaner_.removeServicesAndFilters();
    // The denied key is the one filters() opens, so the fault has to be lifted before the list can
    // be read.
    os::testing::clearRegistryFaults();
    EXPECT_EQ(filters(L"ControlSet001"),
              (std::vector<std::string>{"VextrelFilter", "OtherFilter"}));
    EXPECT_FALSE(serviceDeleted());
}

// A failed stop keeps the service when the second argument is false, and true deletes it all the
// same. A service that does not exist counts as removed, so the call returns true.
TEST_F(UpperFilterTest, AServiceThatCannotStopIsKeptUnlessItMustGo) {
    os::testing::ModelServiceState stuck;
    stuck.currentState = 4;
    stuck.controlError = 1051;
    ASSERT_TRUE(os::testing::installModelService("VextrelService", 2, stuck));
    ASSERT_TRUE(os::testing::installModelService("vxkmd", 1, stuck));
    EXPECT_FALSE(cleaner_.removeService("VextrelService", false));
    EXPECT_TRUE(cleaner_.removeService("vxkmd", true));
    EXPECT_TRUE(cleaner_.removeService("NoSuchService", false));
    // A service that is there but may not be opened is not gone.
    ASSERT_TRUE(os::testing::installModelService("vextrelga", 1, {}));
    ASSERT_TRUE(os::testing::denyRegistryKey(
        "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\vextrelga"));
    EXPECT_FALSE(cleaner_.removeService("vextrelga", true));
    os::testing::clearRegistryFaults();
    EXPECT_TRUE(keyExists(L"HKLM\\SYSTEM\\CurrentControlSet\\Services\\vextrelga"));
    EXPECT_TRUE(keyExists(L"HKLM\\SYSTEM\\CurrentControlSet\\Services\\VextrelService"));
    EXPECT_FALSE(keyExists(L"HKLM\\SYSTEM\\CurrentControlSet\\Services\\vxkmd"));
}

TEST_F(CleanerSweepTest, RegistryFoldersThatAreNotOursAreNeverDeleted) {
    write(L"C:\\keep.txt", "x");
    write(L"C:\\Windows\\keep.txt", "x");
    write(L"C:\\Program Files\\Other\\keep.txt", "x");
    write(L"C:\\Tools\\keep.txt", "x");
    // The forms cover a drive root with and without its backslash, another case, quotes, and a
    // path whose parent step leads back to the root. C:\Tools is a plain folder outside Program
    // Files, and the last entry is relative although it ends in the maker's name.
    for (const wchar_t* root : {L"C:\\", L"C:", L"C:\\Windows", L"c:\\windows\\",
                                L"C:\\Program Files", L"\"C:\\Program Files\\\"",
                                L"C:\\Program Files\\..", L"C:\\Tools", L"relative\\Vextrel"}) {
        // Writes the next root over the previous one, so each form gets a removal call of its own.
        key(L"HKLM\\Software\\Vextrel", {{L"ConfigRoot", root}});
        cleaner_.removeOldInstallFolder();
    }
    for (const wchar_t* kept : {L"C:\\keep.txt", L"C:\\Windows\\keep.txt",
                                L"C:\\Program Files\\Other\\keep.txt", L"C:\\Tools\\keep.txt"})
        EXPECT_TRUE(exists(kept)) << kept;

    // The counterpart: the maker's own folder below Program Files is accepted, trailing backslash
    // included, and goes with its contents.
    write(L"C:\\Program Files\\Vextrel Core Software\\bin\\core.dll", "x");
    key(L"HKLM\\Software\\Vextrel",
        {{L"ConfigRoot", L"C:\\Program Files\\Vextrel Core Software\\"}});
    cleaner_.removeOldInstallFolder();
    EXPECT_FALSE(exists(L"C:\\Program Files\\Vextrel Core Software"));
}

// No ConfigRoot is set here, so the install folder is found without the registry's help. The
// neighbouring files and Program Files itself show that each step deletes its own folder and
// nothing above or beside it.
TEST_F(CleanerSweepTest, OwnFoldersAreFoundAndRemoved) {
    EXPECT_EQ(programDataFolder(), L"C:\\ProgramData\\Vextrel");
    write(L"C:\\ProgramData\\Vextrel\\settings.xml", "x");
    write(L"C:\\ProgramData\\Other\\settings.xml", "x");
    write(L"C:\\Program Files\\Vextrel Core Software\\core.dll", "x");
    write(L"C:\\Program Files\\Vextrel Graphics\\g.dll", "x");
    EXPECT_EQ(findOldInstallFolder(), L"C:\\Program Files\\Vextrel Core Software");
    cleaner_.removeProgramDataFolder();
    cleaner_.removeOldInstallFolder();
    cleaner_.removeGraphicsFolder();
    EXPECT_FALSE(exists(L"C:\\ProgramData\\Vextrel"));
    EXPECT_TRUE(exists(L"C:\\ProgramData\\Other\\settings.xml"));
    EXPECT_FALSE(exists(L"C:\\Program Files\\Vextrel Core Software"));
    EXPECT_FALSE(exists(L"C:\\Program Files\\Vextrel Graphics"));
    EXPECT_TRUE(exists(L"C:\\Program Files"));
}

// Any user can write to ProgramData's maker folder: a junction planted there, or the folder itself
// replaced by one, takes only the link with it.
TEST_F(CleanerSweepTest, JunctionsInTheMakerFolderAreNotFollowed) {
    write(L"C:\\Users\\Admin\\Documents\\keep.txt", "x");
    write(L"C:\\Secret\\keep.txt", "x");
    write(L"C:\\ProgramData\\Vextrel\\settings.xml", "x");
    // One link leads to a folder and the next to a single file; neither target may lose anything
    // when the folder around them is deleted.
    ASSERT_TRUE(os::testing::plantFileLink(L"C:\\ProgramData\\Vextrel\\Documents",
                                           L"C:\\Users\\Admin\\Documents"));
    ASSERT_TRUE(os::testing::plantFileLink(L"C:\\ProgramData\\Vextrel\\secret.txt",
                                           L"C:\\Secret\\keep.txt"));
    cleaner_.removeProgramDataFolder();
    EXPECT_FALSE(exists(L"C:\\ProgramData\\Vextrel"));
    EXPECT_TRUE(exists(L"C:\\Users\\Admin\\Documents\\keep.txt"));
    EXPECT_TRUE(exists(L"C:\\Secret\\keep.txt"));

    // The first removal has freed the folder's name, so the link can now stand in place of the
    // maker folder itself.
    ASSERT_TRUE(os::testing::plantFileLink(L"C:\\ProgramData\\Vextrel", L"C:\\Secret"));
    cleaner_.removeProgramDataFolder();
    EXPECT_FALSE(exists(L"C:\\ProgramData\\Vextrel"));
    EXPECT_TRUE(exists(L"C:\\Secret\\keep.txt"));
}

// WOW6432Node holds the 32-bit view, and the key below HKU belongs to a user other than the
// current one. The Other keys prove that the maker's key is deleted and not its parent.
TEST_F(CleanerSweepTest, CompanyKeysGoInBothViewsAndForEveryUser) {
    key(L"HKLM\\SOFTWARE\\Vextrel\\Core", {{L"Version", L"1.0.0.0"}});
    key(L"HKLM\\SOFTWARE\\WOW6432Node\\Vextrel\\Options");
    key(L"HKLM\\SOFTWARE\\Quorrin Research\\Old");
    key(L"HKLM\\SOFTWARE\\Other");
    key(L"HKLM\\SOFTWARE\\WOW6432Node\\Other");
    key(L"HKCU\\SOFTWARE\\Vextrel\\Settings");
    key(L"HKU\\S-1-5-21-1001\\SOFTWARE\\Quorrin Research\\Settings");
    key(L"HKU\\S-1-5-21-1001\\SOFTWARE\\Other");
    cleaner_.removeCompanyKeys();
    for (const wchar_t* gone : {L"HKLM\\SOFTWARE\\Vextrel", L"HKLM\\SOFTWARE\\WOW6432Node\\Vextrel",
                                L"HKLM\\SOFTWARE\\Quorrin Research", L"HKCU\\SOFTWARE\\Vextrel",
                                L"HKU\\S-1-5-21-1001\\SOFTWARE\\Quorrin Research"})
        EXPECT_FALSE(keyExists(gone)) << sys::toNarrow(gone);
    for (const wchar_t* kept : {L"HKLM\\SOFTWARE\\Other", L"HKLM\\SOFTWARE\\WOW6432Node\\Other",
                                L"HKU\\S-1-5-21-1001\\SOFTWARE\\Other"})
        EXPECT_TRUE(keyExists(kept)) << sys::toNarrow(kept);
}

// Each user may write to their own hive: a link there, below the maker's key or in its place,
// goes as a link and its target stays.
TEST_F(CleanerSweepTest, CompanyKeysOfUsersLoseTheirLinksNotTheTargets) {
    key(L"HKLM\\SOFTWARE\\Policies\\Keep", {{L"Data", L"x"}});
    key(L"HKU\\S-1-5-21-1001\\SOFTWARE\\Vextrel\\Settings");
    linkKey(os::registry::Hive::Users, L"S-1-5-21-1001\\SOFTWARE\\Vextrel\\Settings\\Policies",
            u"\\REGISTRY\\MACHINE\\SOFTWARE\\Policies");
    linkKey(os::registry::Hive::Users, L"S-1-5-21-1002\\SOFTWARE\\Quorrin Research",
            u"\\REGISTRY\\MACHINE\\SOFTWARE\\Policies");
    // Proves that the link resolves before the sweep; otherwise the check of the target at the end
    // would show nothing.
    ASSERT_TRUE(keyExists(L"HKU\\S-1-5-21-1002\\SOFTWARE\\Quorrin Research\\Keep"));
    cleaner_.removeCompanyKeys();
    EXPECT_FALSE(keyExists(L"HKU\\S-1-5-21-1001\\SOFTWARE\\Vextrel"));
    // An ordinary open goes through a link to its target, so the link has to be asked for as a
    // link. The file-not-found result means that the link itself is gone.
    os::registry::OwnedKey link;
    EXPECT_EQ(os::registry::openLinkKeyWide(os::registry::hiveKey(os::registry::Hive::Users),
                                            L"S-1-5-21-1002\\SOFTWARE\\Quorrin Research",
                                            os::registry::KeyRead, link.receive()),
              os::ErrorFileNotFound);
    EXPECT_TRUE(hasValue(L"HKLM\\SOFTWARE\\Policies\\Keep", L"Data"));
}

// A device or INF listing that fails ends only its own step: the sweep goes on, and the thread
// has its file-system redirection back, which the rest of the installer relies on.
TEST_F(CleanerSweepTest, AFailingListingEndsOnlyItsStep) {
    write(L"C:\\ProgramData\\Vextrel\\settings.xml", "x");
    ASSERT_TRUE(os::testing::failDeviceListing(13));
    ASSERT_TRUE(os::testing::failInfFileList(13));
    EXPECT_NO_THROW(cleaner_.cleanAll());
    EXPECT_FALSE(os::testing::fileSystemRedirectionOff());
    EXPECT_FALSE(exists(L"C:\\ProgramData\\Vextrel"));
}

class CoreKeyLinkTest : public CleanerSweepTest {
protected:
    // Makes HKLM\SOFTWARE\Vextrel\Core a link to HKLM\SOFTWARE\Target, which has a subkey.
    static void makeLink() {
        key(L"HKLM\\SOFTWARE\\Target\\Keep", {{L"Data", L"x"}});
        linkKey(os::registry::Hive::LocalMachine, L"SOFTWARE\\Vextrel\\Core",
                u"\\REGISTRY\\MACHINE\\SOFTWARE\\Target");
        // Reaching Keep through the link proves that it works. A failed ASSERT leaves just this
        // helper, and the calling test runs on.
        ASSERT_TRUE(keyExists(L"HKLM\\SOFTWARE\\Vextrel\\Core\\Keep"));
    }
};

TEST_F(CoreKeyLinkTest, ALinkIsRemovedAndItsTargetKept) {
    makeLink();
    installer::removeCoreKeyLink();
    EXPECT_TRUE(keyExists(L"HKLM\\SOFTWARE\\Target\\Keep"));
    // The target still exists, so a link left in place would resolve and make this true.
    EXPECT_FALSE(keyExists(L"HKLM\\SOFTWARE\\Vextrel\\Core"));
}

// With the link key denied, falling back to an ordinary recursive delete could run through the
// link and take Keep with it. The test asks only that the target survives.
TEST_F(CoreKeyLinkTest, ALinkThatCannotBeOpenedAsALinkIsNotFollowed) {
    makeLink();
    ASSERT_TRUE(os::testing::denyRegistryKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Vextrel\\Core"));
    installer::removeCoreKeyLink();
    os::testing::clearRegistryFaults();
    EXPECT_TRUE(keyExists(L"HKLM\\SOFTWARE\\Target\\Keep"));
}

// When the link value cannot be deleted the link stays, and the company-key sweep that follows
// deletes the link itself, not what it points to.
TEST_F(CoreKeyLinkTest, ALinkLeftInPlaceIsNotFollowedByTheCompanySweep) {
    makeLink();
    ASSERT_TRUE(os::testing::lockRegistryValues("HKEY_LOCAL_MACHINE\\SOFTWARE\\Vextrel\\Core"));
    cleaner_.removeCompanyKeys();
    os::testing::clearRegistryFaults();
    EXPECT_TRUE(hasValue(L"HKLM\\SOFTWARE\\Target\\Keep", L"Data"));
    EXPECT_FALSE(keyExists(L"HKLM\\SOFTWARE\\Vextrel"));
}

// The Core key goes with its whole subtree in both views, while its neighbour Other keeps the
// maker's key alive.
TEST_F(CoreKeyLinkTest, PlainCoreKeysGoInBothViews) {
    key(L"HKLM\\SOFTWARE\\Vextrel\\Core\\Sub\\Deeper", {{L"Version", L"1.0.0.0"}});
    key(L"HKLM\\SOFTWARE\\WOW6432Node\\Vextrel\\Core\\Sub");
    key(L"HKLM\\SOFTWARE\\Vextrel\\Other");
    installer::removeCoreKeyLink();
    EXPECT_FALSE(keyExists(L"HKLM\\SOFTWARE\\Vextrel\\Core"));
    EXPECT_FALSE(keyExists(L"HKLM\\SOFTWARE\\WOW6432Node\\Vextrel\\Core"));
    EXPECT_TRUE(keyExists(L"HKLM\\SOFTWARE\\Vextrel\\Other"));
}

// With nothing of the maker's planted, each step has to accept finding nothing to remove, and the
// version limit given to the constructor is unchanged afterwards.
TEST_F(CleanerSweepTest, TheWholeSweepRunsOnAnEmptyMachine) {
    write(L"C:\\Windows\\keep.txt", "x");
    cleaner_.cleanAll();
    EXPECT_TRUE(exists(L"C:\\Windows\\keep.txt"));
    EXPECT_EQ(cleaner_.maximumVersion(), PackedVersion(~0ull));
}

} // namespace
} // namespace vx::tk::cleaner
