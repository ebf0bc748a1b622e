/*
 * Checks how a system's version values are classified into one code. For each modelled system the
 * values are set first and a child process is then started to classify them, so no earlier result
 * can carry over. The last case asks within this process and compares the code with the version
 * checks.
 */
#include "core/sys/win32/WindowsVersion.h"
#include "core/sys/tests/ModelledSystemFixture.h"

#include <gtest/gtest.h>

#include <optional>

namespace vx::sys::win32 {
namespace {

// The modelled system of one case: its version values, then the code a fresh process gives.
class WindowsVersionTest : public test::ModelledSystemTest {
protected:
    // The child's main also returns 100 for a wrong argument count and 101 for an exception, so
    // those numbers in a failed check point at the child and not at the classification.
    std::uint32_t childVersion() { return childOnThisSystem("core_sys_version_child"); }
};

TEST_F(WindowsVersionTest, FreshModelIsWindows10Build14393) {
    EXPECT_EQ(childVersion(), static_cast<std::uint32_t>(Windows10After10586));
}

TEST_F(WindowsVersionTest, ClassifiesEachSystem) {
    struct Case {
        // Left empty for the systems before Windows 10, whose rows are told apart by
        // currentVersion.
        std::optional<std::uint32_t> major;
        std::optional<std::uint32_t> minor;
        const char* build;
        const char* currentVersion;
        const char* productType;
        int code;
    };
    // "6.3" alone means Windows81, but with major 10 present the major number decides. Build 10586
    // itself still gives Windows10, 14393 gives the later code, and a build that is not a number
    // falls back to Windows10. In the 6.1 and 6.0 rows the product type separates server from
    // workstation.
    const Case cases[] = {
        {10, 0, "10240", "6.3", "WinNT", Windows10},
        {10, 0, "10586", "6.3", "WinNT", Windows10},
        {10, 0, "14393", "6.3", "WinNT", Windows10After10586},
        {10, 0, "not a number", "6.3", "WinNT", Windows10},
        {10, 1, "30000", "6.3", "WinNT", WindowsAfter10},
        {std::nullopt, std::nullopt, "9600", "6.3", "WinNT", Windows81},
        {std::nullopt, std::nullopt, "9200", "6.2", "WinNT", Windows8},
        {std::nullopt, std::nullopt, "7601", "6.1", "WinNT", Windows7},
        {std::nullopt, std::nullopt, "7601", "6.1", "ServerNT", WindowsServer2008R2},
        {std::nullopt, std::nullopt, "6002", "6.0", "WinNT", WindowsVista},
        {std::nullopt, std::nullopt, "6002", "6.0", "ServerNT", WindowsServer2008},
        {std::nullopt, std::nullopt, "3790", "5.2", "ServerNT", WindowsXP64OrServer2003},
        {std::nullopt, std::nullopt, "2600", "5.1", "WinNT", WindowsXP},
        {std::nullopt, std::nullopt, "2195", "5.0", "WinNT", Windows2000},
        {std::nullopt, std::nullopt, "1381", "4.0", "WinNT", WindowsOlderThan2000},
    };
    for (const Case& c : cases) {
        setSystem(c.major, c.minor, c.build, c.currentVersion, c.productType);
        EXPECT_EQ(childVersion(), static_cast<std::uint32_t>(c.code))
            << c.currentVersion << " build " << c.build << " " << c.productType;
    }
}

TEST(WindowsVersion, RunningSystemHasACodeAndVersionChecksAgree) {
    const os::testing::ScopedSystemRoot root;
    const int code = getWindowsVersion();
    // These range checks need the codes to keep their order, with WindowsOlderThan2000 lowest and
    // WindowsAfter10 highest.
    EXPECT_GE(code, WindowsOlderThan2000);
    EXPECT_LE(code, WindowsAfter10);
    // Build 0 is a floor that every system reaches.
    EXPECT_TRUE(registryBuildAtLeast(0));
    if (code >= Windows10) {
        EXPECT_TRUE(isVersionAtLeast(10, 0, 0, 0));
    }
    // An equality, so it checks both ways: version 5.0 is Windows 2000, and an older system must
    // fail the check.
    EXPECT_EQ(isVersionAtLeast(5, 0, 0, 0), code >= Windows2000);
}

} // namespace
} // namespace vx::sys::win32
