/*
 * Checks how recorded versions are read from the registry, how the kernel driver's version comes
 * from its file instead, and how a service's start type is changed. The cases write keys and files
 * below a scoped system root, call the reader or setter, and compare what comes back. Registry
 * texts are written as raw bytes with a chosen type, so that wrong types and lengths can be tried
 * as well as good ones.
 */
#include "setup/support/win32/InstalledVersions.h"
#include "setup/support/win32/ServiceStart.h"

#include "os/Error.h"
#include "os/FileStream.h"
#include "os/FileSystem.h"
#include "os/Registry.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

namespace vx::sys::win32 {
namespace {

class InstalledVersionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!os::testing::unsupportedReason().empty())
            GTEST_SKIP() << os::testing::unsupportedReason();
    }
    // The value's name follows from the key: ConfigRoot for SOFTWARE\Vextrel itself, Version for
    // any other. A failed ASSERT leaves only this helper, so the calling test runs on with the
    // failure recorded.
    static void setMachineText(const std::string& subKey, const std::u16string& text,
                               std::uint32_t type = os::registry::RegSz) {
        os::registry::OwnedKey key;
        ASSERT_EQ(os::registry::createKey(os::registry::hiveKey(os::registry::Hive::LocalMachine),
                                          subKey, os::registry::KeyAllAccess, false, key.receive()),
                  0u);
        std::vector<std::uint8_t> bytes;
        // Splits each UTF-16 unit into its low byte and then its high byte, as the registry stores
        // text: '8' becomes 38 00. The terminating zero is part of the data and of the size passed
        // on.
        for (const char16_t unit : text + u'\0') {
            bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
        }
        ASSERT_EQ(os::registry::setValueWide(
                      key.get(), subKey == "SOFTWARE\\Vextrel" ? L"ConfigRoot" : L"Version", type,
                      bytes.data(), static_cast<std::uint32_t>(bytes.size())),
                  0u);
    }

    // Built anew with the fixture object of each test; the cases count on finding no keys or files
    // left by another.
    os::testing::ScopedSystemRoot root_;
};

TEST_F(InstalledVersionsTest, ReadsTheRecordedVersionsAsTheyParse) {
    // A second part of 95 comes back as 15, so a version read here need not equal its text. The
    // same text under the expandable type is refused, as is one with three parts, while trailing
    // blanks do no harm.
    const struct {
        std::u16string text;
        std::uint32_t type;
        bool reads;
        PackedVersion version;
    } cases[] = {
        {u"8.0.644.0", os::registry::RegSz, true, PackedVersion(8, 0, 644, 0)},
        {u"7.95.1.0", os::registry::RegSz, true, PackedVersion(7, 15, 1, 0)},
        {u"8.0.644.0", os::registry::RegExpandSz, false, {}},
        {u"8.0.644", os::registry::RegSz, false, {}},
        // 23 characters and the terminating zero fill the reader's buffer; 24 do not fit.
        {u"1.2.3.4" + std::u16string(16, u' '), os::registry::RegSz, true,
         PackedVersion(1, 2, 3, 4)},
        {u"1.2.3.4" + std::u16string(17, u' '), os::registry::RegSz, false, {}},
    };
    for (const auto& c : cases) {
        setMachineText("SOFTWARE\\Vextrel\\Core", c.text, c.type);
        // Starts at the default in each round, so the comparison also shows that a refused text
        // leaves the caller's version unchanged.
        PackedVersion version;
        EXPECT_EQ(getCoreVersion(version), c.reads) << c.text.size();
        EXPECT_EQ(version, c.version) << c.text.size();
    }
    PackedVersion missing;
    EXPECT_FALSE(getProductVersion(L"Other", missing));
    // In capitals the name takes the ordinary products key; only the lower-case spelling in the
    // next test is special, although registry key names themselves ignore case.
    setMachineText("SOFTWARE\\Vextrel\\Products\\VXKMD", u"2.0.0.1");
    EXPECT_TRUE(getProductVersion(L"VXKMD", missing));
    EXPECT_EQ(missing, PackedVersion(2, 0, 0, 1));
}

// The name "vxkmd" reads the driver file and never the products key; the configuration folder's
// name reaches the file whole, whatever its letters.
TEST_F(InstalledVersionsTest, TheKernelDriverVersionIsItsFilesVersion) {
    const std::wstring folder = L"C:\\ProgramData\\Vextrel \u0141\u00f3d\u017a";
    // Parents stand before their children in the list, so each folder is made inside one that
    // exists.
    for (const std::wstring& made :
         {std::wstring(L"C:\\ProgramData"), folder, folder + L"\\WDDMDriver"})
        os::files::createFolder(made);
    const auto put = [](const std::wstring& path, const std::string& bytes) {
        os::files::FileStream file;
        ASSERT_TRUE(file.open(path, os::files::StreamMode::Write)) << os::lastError();
        ASSERT_TRUE(file.write(bytes.data(), bytes.size()));
    };
    put(folder + L"\\WDDMDriver\\vxkmd.sys", "driver");
    put(folder + L"\\WDDMDriver\\vxkmd.sys.version",
        std::string("\x5F\x00\x07\x00\x02\x00\x01\x00", 8));
    setMachineText("SOFTWARE\\Vextrel", u"C:\\ProgramData\\Vextrel \u0141\u00f3d\u017a");
    setMachineText("SOFTWARE\\Vextrel\\Products\\vxkmd", u"9.9.9.9");
    PackedVersion version;
    ASSERT_TRUE(getProductVersion(L"vxkmd", version));
    EXPECT_EQ(version, PackedVersion(7, 15, 1, 2));
}

TEST_F(InstalledVersionsTest, SettingAStartTypeClearsTheDeletionMarkAndSurvivesItsAbsence) {
    const Logger::Logged logger("InstalledVersionsTest");
    // No key exists for this service, and the result is Win32 error 2, not found.
    EXPECT_EQ(setServiceStart(logger, "vxmissing", 3), 2u);
    os::registry::OwnedKey key;
    ASSERT_EQ(os::registry::createKey(os::registry::hiveKey(os::registry::Hive::LocalMachine),
                                      "SYSTEM\\CurrentControlSet\\Services\\vxkmd",
                                      os::registry::KeyAllAccess, false, key.receive()),
              0u);
    // There is no DeleteFlag yet, and its absence must not turn a successful change into an error.
    EXPECT_EQ(setServiceStart(logger, "vxkmd", 3), 0u);
    const std::uint32_t one = 1;
    // Marks the service for deletion. The next call has to store start type 1 and also remove this
    // mark, which the last query confirms with error 2.
    os::registry::setValue(key.get(), "DeleteFlag", os::registry::RegDword, &one, sizeof(one));
    EXPECT_EQ(setServiceStart(logger, "vxkmd", 1), 0u);
    std::uint32_t start = 0;
    std::uint32_t size = sizeof(start);
    EXPECT_EQ(os::registry::queryValue(key.get(), "Start", nullptr, &start, &size), 0u);
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(os::registry::queryValue(key.get(), "DeleteFlag", nullptr, nullptr, nullptr), 2u);
}

} // namespace
} // namespace vx::sys::win32
