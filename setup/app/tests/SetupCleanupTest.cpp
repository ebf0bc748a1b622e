/*
 * Runs a whole silent setup against a modelled machine and checks that the traces of an earlier
 * product are gone afterwards. The helpers fill the model's files and registry before the run, and
 * the same model is then asked for the remaining files, keys and started command lines. The
 * machine must be complete before runSetup is called, since the clean-up works on what it finds
 * there.
 */
#include "os/FileSystem.h"
#include "os/Registry.h"
#include "os/Testing.h"
#include "setup/app/run/SetupRun.h"
#include "setup/app/tests/SetupWorld.h"
#include "setup/support/cleaner/CleanupSteps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vx::app::setupInstall {
namespace {

const std::wstring EarlierProduct = L"{11111111-2222-3333-4444-555555555555}";
// Built from EarlierProduct, which has to stay above it: objects at namespace scope in one source
// file are initialized in the order of their definitions.
const std::wstring UninstallKey =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + EarlierProduct;

class SetupCleanupTest : public test::SetupWorld {
protected:
    static void write(const std::wstring& path, const std::string& content) {
        const std::filesystem::path native = os::testing::modelFilePath(path);
        // An output stream does not create folders, so the parents of the modelled path are made
        // first.
        std::filesystem::create_directories(native.parent_path());
        std::ofstream(native, std::ios::binary) << content;
    }
    static void setNumber(const std::wstring& subKey, const std::wstring& name,
                          std::uint32_t number) {
        os::registry::OwnedKey key;
        ASSERT_EQ(os::registry::createKeyWide(machine(), subKey, os::registry::KeyAllAccess, false,
                                              key.receive()),
                  0u);
        ASSERT_EQ(os::registry::setValueWide(key.get(), name, os::registry::RegDword, &number,
                                             sizeof number),
                  0u);
    }
    // False means that the key could not be opened for reading, whatever the reason was.
    static bool keyExists(const std::wstring& subKey) {
        os::registry::OwnedKey key;
        return os::registry::openKeyWide(machine(), subKey, os::registry::KeyRead, key.receive()) ==
               0;
    }
};

// The installation runs the machine's own clean-up, over a machine that holds an earlier
// product and the current one: the earlier product's traces go, and the current one is
// installed again after them.
TEST_F(SetupCleanupTest, AnInstallCleansUpAnEarlierProductAndInstallsTheCurrentOne) {
    // The path is empty where no file model stands behind it. This check has to come before the
    // first write, as the steps below would otherwise change the real machine.
    if (os::testing::modelFilePath(L"C:\\Windows").empty())
        GTEST_SKIP() << "the clean-up changes the machine; it runs on the platform models";
    // Windows keeps the major and minor version as numbers but the build as text, hence the two
    // different setters.
    setNumber(L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", L"CurrentMajorVersionNumber", 10);
    setNumber(L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", L"CurrentMinorVersionNumber", 0);
    set("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentBuildNumber", "19045");
    // The earlier product: its display library, its settings, its installer record and its
    // entry in the programs list.
    write(L"C:\\Windows\\System32\\vxumd64.dll", "MZ old");
    write(L"C:\\ProgramData\\Vextrel\\settings.xml", "old");
    // The product is registered under an upgrade code from the cleaner's own list; with a code
    // outside that list it would not count as an earlier product.
    ASSERT_TRUE(os::testing::addModelMsiProduct(tk::cleaner::earlierUpgradeCodes().front(),
                                                EarlierProduct, L"6.0.0.0"));
    set(sys::toNarrow(UninstallKey), "DisplayName", "Vextrel Core Software");
    // The current one.
    setCoreVersion("8.0.644.0");
    setProductVersion("8.0.693.0");
    environment_.realCleanup = true;

    EXPECT_EQ(runSetup(environment_, resources_, "-silent" + logSwitch()), ExitSuccess)
        << updateLogText();
    EXPECT_EQ(environment_.cleanups, 1);
    EXPECT_FALSE(os::files::exists(L"C:\\ProgramData\\Vextrel\\settings.xml"));
    EXPECT_FALSE(keyExists(UninstallKey));
    // One started command with "/x" directly before the product code is enough. Other commands,
    // and further switches on the same line, do not matter.
    bool uninstalled = false;
    for (const std::wstring& line : os::testing::startedCommandLines())
        uninstalled = uninstalled || line.find(L"/x " + EarlierProduct) != std::wstring::npos;
    EXPECT_TRUE(uninstalled);
}

} // namespace
} // namespace vx::app::setupInstall
