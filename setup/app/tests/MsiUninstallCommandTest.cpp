#include "setup/app/products/MsiUninstallCommand.h"

#include "os/Registry.h"
#include "os/Testing.h"
#include "setup/app/tests/SystemPrograms.h"

#include <gtest/gtest.h>

#include <string>

namespace vx::tk::installer::uninstall {
namespace {

using test::msiexecPath;

// The folder the caller gives for the log (one only the administrators reach).
const std::wstring Folder = L"C:\\Windows\\Temp\\VXL-private\\";
std::wstring temporaryFolder() {
    return Folder;
}

class MsiUninstallCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (root_.path().empty())
            GTEST_SKIP() << "the machine's own registry is not modelled on this backend";
    }

    // In the view of the machine's own programs, where the 64-bit core software writes it.
    static void setCoreCode(const std::wstring& code) {
        os::registry::Key key = nullptr;
        ASSERT_EQ(os::registry::createKey(os::registry::hiveKey(os::registry::Hive::LocalMachine),
                                          "Software\\Vextrel\\Core",
                                          os::registry::KeyAllAccess | os::registry::KeyWow64_64Key,
                                          false, key),
                  0u);
        std::u16string data(code.begin(), code.end());
        EXPECT_EQ(os::registry::setValueWide(key, L"GUID", os::registry::RegSz, data.c_str(),
                                             static_cast<std::uint32_t>(2 * (data.size() + 1))),
                  0u);
        os::registry::closeKey(key);
    }

    // Splits the command at the log file: what comes before its quote, the log path, what after.
    struct Parts {
        std::wstring head, log, tail;
    };
    static Parts split(const std::wstring& command) {
        const std::size_t open = command.find(L"/lv \"") + 4;
        const std::size_t close = command.find(L'"', open + 1);
        if (open == std::wstring::npos || close == std::wstring::npos)
            return {command, {}, {}};
        return {command.substr(0, open), command.substr(open + 1, close - open - 1),
                command.substr(close + 1)};
    }

    os::testing::ScopedSystemRoot root_;
};

TEST_F(MsiUninstallCommandTest, TheCoreProductGetsTheCoreLogPrefix) {
    setCoreCode(L"{G}");
    const std::wstring extra = L" VX_PACKAGE_ONLY=\"Yes\" VX_RESTART_VXM=\"No\" ";
    const Parts parts = split(CreateMsiUninstallCommand(L"{G}", true, extra, Folder));
    EXPECT_EQ(parts.head, msiexecPath() + L" /qn /x {G} /lv ");
    EXPECT_EQ(parts.tail, L" " + extra);
    const std::wstring folder = temporaryFolder();
    ASSERT_GT(parts.log.size(), folder.size());
    EXPECT_EQ(parts.log.substr(0, folder.size()), folder);
    const std::wstring name = parts.log.substr(folder.size());
    ASSERT_EQ(name.size(), 11u) << std::string(name.begin(), name.end());
    EXPECT_EQ(name.substr(0, 3), L"VXC");
    EXPECT_EQ(name.find_first_not_of(L"0123456789ABCDEF", 3), 7u);
    EXPECT_EQ(name.substr(7), L".LOG");
}

TEST_F(MsiUninstallCommandTest, OtherProductsAndAMissingCoreCodeGetTheProductPrefix) {
    const std::wstring extra = L" /norestart VX_NO_RESTART=1 ";
    // No core code at all: even the core's own code is "another product".
    Parts parts = split(CreateMsiUninstallCommand(L"{G}", false, extra, Folder));
    EXPECT_EQ(parts.head, msiexecPath() + L" /qb /x {G} /lv ");
    EXPECT_EQ(parts.tail, L" " + extra);
    EXPECT_EQ(parts.log.substr(temporaryFolder().size(), 3), L"VXP");

    setCoreCode(L"{G}");
    // The comparison is exact, letter case included.
    parts = split(CreateMsiUninstallCommand(L"{g}", true, L"", Folder));
    EXPECT_EQ(parts.log.substr(temporaryFolder().size(), 3), L"VXP");
    // Without a folder of its own the removal keeps no log.
    EXPECT_EQ(CreateMsiUninstallCommand(L"{G}", false, extra, L""),
              msiexecPath() + L" /qb /x {G} " + extra);
}

TEST_F(MsiUninstallCommandTest, ASetupOn64BitWindowsReadsTheCoreCodeInTheNativeView) {
    if (!os::testing::setWow64Process(true))
        GTEST_SKIP() << "the process's architecture is the platform's own here";
    setCoreCode(L"{G}");
    const Parts parts = split(CreateMsiUninstallCommand(L"{G}", true, L"", Folder));
    os::testing::setWow64Process(false);
    EXPECT_EQ(parts.log.substr(temporaryFolder().size(), 3), L"VXC");
}

} // namespace
} // namespace vx::tk::installer::uninstall
