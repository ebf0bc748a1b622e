/*
 * Runs the cleaner against registry keys and files that each test plants through the fixture, then
 * checks both what is gone and what must survive. Removal works in two stages: calls on the
 * cleaner collect keys and values to delete, and performRemovals carries them out. Many tests
 * build the cleaner in an inner block and look at the result only after it closes, so work done at
 * the cleaner's end is covered too. The recurring rule is that data shared with another product,
 * or lying outside the product's own folders, stays.
 */
#include "setup/support/cleaner/WindowsInstallerCleaner.h"
#include "setup/support/cleaner/ProductIdentities.h"
#include "setup/support/cleaner/UninstallEntries.h"
#include "setup/support/tests/CleanerFixture.h"

#include <gtest/gtest.h>

namespace vx::tk::cleaner {
namespace {

using sys::PackedVersion;

// S-1-5-18 is the well-known identifier of the local system account, under which Windows Installer
// records the products installed for the whole machine.
const std::wstring UserData =
    L"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18";
// The folder paths are the value names under this key, each with a closing backslash; the data is
// empty.
const std::wstring Folders =
    L"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\Folders";
// Ends in a backslash, unlike the two paths above, so that a product code can be appended
// directly.
const std::wstring ClassesProducts = L"HKLM\\SOFTWARE\\Classes\\Installer\\Products\\";
const std::wstring UninstallKey = std::wstring(UninstallKeyPath) + L"\\";

class WindowsInstallerCleanerTest : public test::CleanerFixture {
protected:
    // A product of the user, packed code `code`, with its classes-side key.
    void product(const std::wstring& code, const std::wstring& name, const std::wstring& version,
                 const std::wstring& location = L"") {
        // The record, the classes-side key and the cached package are planted together under one
        // code, so a test can check that all three go or stay. Without a location the
        // InstallLocation value is there but empty.
        key(UserData + L"\\Products\\" + code + L"\\InstallProperties",
            {{L"DisplayName", name},
             {L"DisplayVersion", version},
             {L"InstallLocation", location},
             {L"LocalPackage", L"C:\\Windows\\Installer\\" + code + L".msi"}});
        key(ClassesProducts + code, {{L"ProductName", name}});
        write(L"C:\\Windows\\Installer\\" + code + L".msi", "msi");
    }
    // The value names are the packed codes of the products that use the component. The file path
    // is the same for each, since the tests look only at the names.
    void component(const std::wstring& name, const std::vector<std::wstring>& products) {
        std::vector<std::pair<std::wstring, std::wstring>> values;
        for (const auto& code : products)
            values.emplace_back(code, L"C:\\file.dll");
        key(UserData + L"\\Components\\" + name, values);
    }
};

// C1 is used by AAAA alone, so its whole key must go. C2 is also used by BBBB, so it must lose
// only the AAAA value; deleting the key would take away the other product's reference.
TEST_F(WindowsInstallerCleanerTest, ASharedComponentKeepsTheOtherProductsReference) {
    product(L"AAAA", L"Vextrel Core Software", L"1.0.0.0");
    product(L"BBBB", L"Other Product", L"1.0.0.0");
    component(L"C1", {L"AAAA"});
    component(L"C2", {L"AAAA", L"BBBB"});
    {
        // PackedVersion(~0ull) is 65535 in all four parts, the highest version there is, so the
        // version limit shuts no product out.
        WindowsInstallerCleaner cleaner;
        // No features and no upgrade code are registered: the walk says so and goes on.
        EXPECT_FALSE(cleaner.removeProductForAllUsers(L"Vextrel Core Software",
                                                      PackedVersion(~0ull), false));
    }
    EXPECT_FALSE(keyExists(UserData + L"\\Components\\C1"));
    EXPECT_TRUE(keyExists(UserData + L"\\Components\\C2"));
    EXPECT_TRUE(hasValue(UserData + L"\\Components\\C2", L"BBBB"));
    EXPECT_FALSE(hasValue(UserData + L"\\Components\\C2", L"AAAA"));
    EXPECT_FALSE(keyExists(UserData + L"\\Products\\AAAA"));
    EXPECT_FALSE(keyExists(ClassesProducts + L"AAAA"));
    EXPECT_FALSE(exists(L"C:\\Windows\\Installer\\AAAA.msi"));
    EXPECT_TRUE(keyExists(UserData + L"\\Products\\BBBB"));
    EXPECT_TRUE(exists(L"C:\\Windows\\Installer\\BBBB.msi"));
}

TEST_F(WindowsInstallerCleanerTest, OnlyCachedPackagesAreDeletedAsPackages) {
    product(L"P1", L"Vextrel Core Software", L"1.0.0.0");
    // Replaces the LocalPackage that product() wrote, so the record now names a system file
    // outside the installer's cache.
    key(UserData + L"\\Products\\P1\\InstallProperties",
        {{L"LocalPackage", L"C:\\Windows\\System32\\kernel32.dll"}});
    write(L"C:\\Windows\\System32\\kernel32.dll", "MZ");
    product(L"P2", L"Vextrel Core Software", L"1.0.0.0");
    // This path starts with the cache folder, but its \"..\" leads to C:\\Windows\\win.ini. A
    // check of the prefix alone would let that file be deleted.
    key(UserData + L"\\Products\\P2\\InstallProperties",
        {{L"LocalPackage", L"C:\\Windows\\Installer\\..\\win.ini"}});
    write(L"C:\\Windows\\win.ini", "x");
    {
        WindowsInstallerCleaner cleaner;
        cleaner.removeProductForAllUsers(L"Vextrel Core Software", PackedVersion(~0ull), true);
    }
    EXPECT_TRUE(exists(L"C:\\Windows\\System32\\kernel32.dll"));
    EXPECT_TRUE(exists(L"C:\\Windows\\win.ini"));
    // Refusing to delete the package does not hold back the record, which still goes.
    EXPECT_FALSE(keyExists(UserData + L"\\Products\\P1"));
}

TEST_F(WindowsInstallerCleanerTest, NewerInstallationsAndOtherNamesStay) {
    product(L"NEWER", L"Vextrel Core Software", L"7.9.100.0");
    product(L"OLDER", L"Vextrel Core Software", L"7.3.1.0");
    product(L"NOVERSION", L"Vextrel Core Software", L"unknown");
    product(L"CASE", L"vextrel core software", L"1.0.0.0");
    {
        WindowsInstallerCleaner cleaner;
        cleaner.removeProductForAllUsers(L"Vextrel Core Software", PackedVersion(7, 4, 50415, 0),
                                         true);
    }
    EXPECT_TRUE(keyExists(UserData + L"\\Products\\NEWER"));
    EXPECT_FALSE(keyExists(UserData + L"\\Products\\OLDER"));
    EXPECT_FALSE(keyExists(UserData + L"\\Products\\NOVERSION"));
    EXPECT_TRUE(keyExists(UserData + L"\\Products\\CASE"));
}

TEST_F(WindowsInstallerCleanerTest, InstallFoldersAreMatchedWholeAndNeverARootOrSystemFolder) {
    // \"Vextrel Tools\" begins with \"Vextrel\", so a comparison by prefix would take the wrong
    // folder and the wrong Folders value along.
    write(L"C:\\Program Files\\Vextrel\\core.dll", "x");
    write(L"C:\\Program Files\\Vextrel Tools\\tool.exe", "x");
    write(L"C:\\Program Files\\Other\\other.exe", "x");
    write(L"C:\\Windows\\notepad.exe", "x");
    key(Folders, {{L"C:\\Program Files\\Vextrel\\", L""},
                  {L"C:\\Program Files\\Vextrel Tools\\", L""},
                  {L"C:\\Program Files\\", L""}});
    // The quotes and the closing backslash around the location must not stop it from matching the
    // folder.
    product(L"P1", L"Vextrel Core Software", L"1.0.0.0", L"\"C:\\Program Files\\Vextrel\\\"");
    // P2 to P5 give locations that must never be deleted: the common program folder, the drive
    // root, the Windows folder, and a text of two backslashes and a quote that names no folder.
    product(L"P2", L"Vextrel Core Software", L"1.0.0.0", L"C:\\Program Files");
    product(L"P3", L"Vextrel Core Software", L"1.0.0.0", L"C:\\");
    product(L"P4", L"Vextrel Core Software", L"1.0.0.0", L"C:\\Windows");
    product(L"P5", L"Vextrel Core Software", L"1.0.0.0", L"\\\\\"");
    {
        WindowsInstallerCleaner cleaner;
        cleaner.removeProductForAllUsers(L"Vextrel Core Software", PackedVersion(~0ull), false);
    }
    EXPECT_FALSE(exists(L"C:\\Program Files\\Vextrel"));
    EXPECT_FALSE(hasValue(Folders, L"C:\\Program Files\\Vextrel\\"));
    EXPECT_TRUE(exists(L"C:\\Program Files\\Vextrel Tools\\tool.exe"));
    EXPECT_TRUE(hasValue(Folders, L"C:\\Program Files\\Vextrel Tools\\"));
    EXPECT_TRUE(exists(L"C:\\Program Files\\Other\\other.exe"));
    EXPECT_TRUE(exists(L"C:\\Windows\\notepad.exe"));
    // All five records go, even where the install location was refused.
    for (const wchar_t* code : {L"P1", L"P2", L"P3", L"P4", L"P5"})
        EXPECT_FALSE(keyExists(UserData + L"\\Products\\" + code)) << code;
}

TEST_F(WindowsInstallerCleanerTest, ProductCodeFoldersAreThoseWithThatWholePart) {
    const std::wstring code = L"{01234567-89AB-CDEF-0123-456789ABCDEF}";
    key(L"HKLM\\SOFTWARE\\Vextrel\\Products\\Vextrel Core Software", {{L"ProductCode", code}});
    // This key must not turn up among the product names checked below.
    key(L"HKLM\\SOFTWARE\\Vextrel\\Products\\DefaultProduct");
    // The second path has an \"x\" right after the code, so a plain substring search would match
    // both. Only the path in which the code is a complete folder name may be chosen.
    key(Folders, {{L"C:\\Windows\\Installer\\" + code + L"\\", L""},
                  {L"C:\\Windows\\Installer\\" + code + L"x\\", L""}});
    WindowsInstallerCleaner cleaner;
    EXPECT_EQ(cleaner.productNames(), std::vector<std::wstring>{L"Vextrel Core Software"});
    cleaner.removeProductByName(L"Vextrel Core Software");
    // The assertion stops the test here if the list is empty, before its first element is read. At
    // this point the value is only scheduled; performRemovals deletes it.
    ASSERT_EQ(cleaner.valuesToDelete().size(), 1u);
    EXPECT_EQ(cleaner.valuesToDelete()[0].second, L"C:\\Windows\\Installer\\" + code + L"\\");
    cleaner.performRemovals();
    EXPECT_FALSE(hasValue(Folders, L"C:\\Windows\\Installer\\" + code + L"\\"));
    EXPECT_TRUE(hasValue(Folders, L"C:\\Windows\\Installer\\" + code + L"x\\"));
}

TEST_F(WindowsInstallerCleanerTest, AddRemoveEntriesGoOneByOneAndRemovalsRunOnce) {
    // Both entries carry the same display name, yet one call to removeFromArp schedules only one
    // key.
    key(UninstallKey + L"First", {{L"DisplayName", L"Vextrel Core Software"}});
    key(UninstallKey + L"Second", {{L"DisplayName", L"Vextrel Core Software"}});
    WindowsInstallerCleaner cleaner;
    EXPECT_TRUE(cleaner.removeFromArp(L"Vextrel Core Software"));
    EXPECT_EQ(cleaner.keysToDelete().size(), 1u);
    cleaner.performRemovals();
    // performRemovals empties the list, so the second call finds nothing left to delete and the
    // other entry survives.
    EXPECT_TRUE(cleaner.keysToDelete().empty());
    cleaner.performRemovals();
    // The two answers add up to 1 when exactly one entry is left; which one it is stays open.
    EXPECT_EQ(keyExists(UninstallKey + L"First") + keyExists(UninstallKey + L"Second"), 1);
    EXPECT_FALSE(cleaner.removeFromArp(L"Nothing"));
}

// An upgrade code or a patch that another product shares stays that product's: only this
// product's entries go, so that the other one is still found when it is upgraded.
TEST_F(WindowsInstallerCleanerTest, SharedUpgradeCodesAndPatchesKeepTheOtherProduct) {
    const std::wstring machineUpgrade =
        L"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UpgradeCodes\\SHARED";
    const std::wstring classesUpgrade = L"HKLM\\SOFTWARE\\Classes\\Installer\\UpgradeCodes\\SHARED";
    const std::wstring patches = L"HKLM\\SOFTWARE\\Classes\\Installer\\Patches\\PATCH";
    product(L"AAAA", L"Vextrel Core Software", L"1.0.0.0");
    product(L"BBBB", L"Other Product", L"1.0.0.0");
    // Both upgrade keys list the products as value names, so one product can be taken out by
    // deleting its value alone.
    for (const std::wstring& upgrade : {machineUpgrade, classesUpgrade})
        key(upgrade, {{L"AAAA", L""}, {L"BBBB", L""}});
    // The patch has a machine-wide record with its cached package, a classes-side key, and a
    // reference below each product. BBBB's reference is what must keep the first two and the
    // package alive.
    key(UserData + L"\\Patches\\PATCH", {{L"LocalPackage", L"C:\\Windows\\Installer\\p.msp"}});
    write(L"C:\\Windows\\Installer\\p.msp", "msp");
    key(patches);
    key(UserData + L"\\Products\\AAAA\\Patches\\PATCH");
    key(UserData + L"\\Products\\BBBB\\Patches\\PATCH");
    {
        WindowsInstallerCleaner cleaner;
        cleaner.removeProductForAllUsers(L"Vextrel Core Software", PackedVersion(~0ull), true);
    }
    EXPECT_FALSE(keyExists(UserData + L"\\Products\\AAAA"));
    for (const std::wstring& upgrade : {machineUpgrade, classesUpgrade}) {
        EXPECT_TRUE(hasValue(upgrade, L"BBBB"));
        EXPECT_FALSE(hasValue(upgrade, L"AAAA"));
    }
    EXPECT_TRUE(keyExists(UserData + L"\\Patches\\PATCH"));
    EXPECT_TRUE(keyExists(patches));
    EXPECT_TRUE(exists(L"C:\\Windows\\Installer\\p.msp"));
    EXPECT_TRUE(keyExists(UserData + L"\\Products\\BBBB\\Patches\\PATCH"));
}

// A package is what Windows Installer needs to repair or remove the product its record names:
// while the record stays, so does the package.
TEST_F(WindowsInstallerCleanerTest, ARecordThatCannotBeRemovedKeepsItsCachedPackage) {
    product(L"AAAA", L"Vextrel Core Software", L"1.0.0.0");
    key(UserData + L"\\Products\\AAAA\\Usage");
    // Denying the subkey makes the removal of AAAA's record fail. The setup is asserted because
    // without the fault the record would simply go and the test would show nothing about the
    // package.
    ASSERT_TRUE(os::testing::denyRegistryKey(
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\"
        "S-1-5-18\\Products\\AAAA\\Usage"));
    {
        WindowsInstallerCleaner cleaner;
        cleaner.removeProductForAllUsers(L"Vextrel Core Software", PackedVersion(~0ull), true);
    }
    // Cleared only after the cleaner's scope has closed, so the fault holds throughout the
    // removal, and before the checks read the registry.
    os::testing::clearRegistryFaults();
    EXPECT_TRUE(keyExists(UserData + L"\\Products\\AAAA"));
    EXPECT_TRUE(exists(L"C:\\Windows\\Installer\\AAAA.msi"));
}

// An install location is the maker's folder at most; a junction that a user planted in it goes
// as a link, and its target stays.
TEST_F(WindowsInstallerCleanerTest, InstallLocationsAreMakerFoldersAndTheirLinksAreNotFollowed) {
    write(L"C:\\Program Files\\Vextrel\\core.dll", "x");
    write(L"C:\\Users\\Admin\\keep.txt", "x");
    write(L"C:\\Tools\\tool.exe", "x");
    // If the removal followed this link, it would reach keep.txt in the user's folder.
    ASSERT_TRUE(
        os::testing::plantFileLink(L"C:\\Program Files\\Vextrel\\profile", L"C:\\Users\\Admin"));
    product(L"P1", L"Vextrel Core Software", L"1.0.0.0", L"C:\\Program Files\\Vextrel");
    // C:\\Tools is neither a root nor a system folder, but it is not the maker's folder either, so
    // its contents must stay although the product names it as its location.
    product(L"P2", L"Vextrel Core Software", L"1.0.0.0", L"C:\\Tools");
    {
        WindowsInstallerCleaner cleaner;
        cleaner.removeProductForAllUsers(L"Vextrel Core Software", PackedVersion(~0ull), false);
    }
    EXPECT_FALSE(exists(L"C:\\Program Files\\Vextrel"));
    EXPECT_TRUE(exists(L"C:\\Users\\Admin\\keep.txt"));
    EXPECT_TRUE(exists(L"C:\\Tools\\tool.exe"));
}

// The cleaner knows the products by the installer's own codes: the core product's upgrade code
// in its packed form, and the first earlier package's packed code.
TEST_F(WindowsInstallerCleanerTest, ProductsAreFoundByTheInstallersOwnUpgradeCodes) {
    // Packing reverses the first three groups whole (01234567 becomes 76543210, 89ab becomes BA98)
    // and swaps the two digits of each byte in the rest (0123 becomes 1032). Braces and dashes go,
    // and letters come out in upper case.
    EXPECT_EQ(std::wstring(config::packedCode("{01234567-89ab-cdef-0123-456789ABCDEF}").text),
              L"76543210BA98FEDC1032547698BADCFE");
    const std::wstring classesUpgrade = L"HKLM\\SOFTWARE\\Classes\\Installer\\UpgradeCodes\\";
    // The value name below the upgrade code leads to the product's key of the same name in the
    // classes branch, where its ProductName is found.
    key(classesUpgrade + L"0321D0D02A5D08843BFA209350DB669B", {{L"C0RE", L""}});
    key(ClassesProducts + L"C0RE", {{L"ProductName", L"Vextrel Core"}});
    key(classesUpgrade + L"BC7B97CA8E07BF34BA8D58E6267D5528", {{L"EA4L1ER", L""}});
    key(ClassesProducts + L"EA4L1ER", {{L"ProductName", L"Vextrel Display Kit"}});
    std::vector<std::wstring> related;
    {
        WindowsInstallerCleaner cleaner;
        related = cleaner.removeRelatedProducts();
        cleaner.scheduleCoreProductRemoval();
    }
    // The core product must not be listed among the related ones; its own call schedules it.
    EXPECT_EQ(related, std::vector<std::wstring>{L"Vextrel Display Kit"});
    EXPECT_FALSE(keyExists(classesUpgrade + L"0321D0D02A5D08843BFA209350DB669B"));
    EXPECT_FALSE(keyExists(ClassesProducts + L"C0RE"));
}

TEST_F(WindowsInstallerCleanerTest, NoInstallerDataMeansNothingToDo) {
    WindowsInstallerCleaner cleaner;
    EXPECT_FALSE(cleaner.removeProductForAllUsers(L"Vextrel Core Software", PackedVersion(), true));
    // An empty UserData key is enough to turn the answer to true. The same cleaner sees it, so the
    // key is looked up at the call and not remembered from before.
    key(L"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData");
    EXPECT_TRUE(cleaner.removeProductForAllUsers(L"Vextrel Core Software", PackedVersion(), true));
    EXPECT_TRUE(cleaner.keysToDelete().empty());
}

} // namespace
} // namespace vx::tk::cleaner
