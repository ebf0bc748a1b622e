/*
 * Checks when the installer API library is loaded and what callers get when it is not. The fixture
 * puts a library file into the file-system model, locate() names it in the registry and sign()
 * sets the signature it appears to have. The library appends a line to a log for its calls, and
 * calls() reads that log back, so a case can prove both the order of calls and that nothing was
 * called. Environment variables pass the log's path and the wanted behaviour to the library.
 */
#include "setup/app/products/InstallerApiLibrary.h"

#include "core/sys/text/StringUtils.h"
#include "os/Environment.h"
#include "os/Registry.h"
#include "os/Signature.h"
#include "setup/app/files/Signature.h"
#include "setup/app/tests/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace vx::tk::installer {
namespace {

// The stand-in library placed in the model's core folder, named by the registry, signed as the
// test asks.
class InstallerApiLibraryTest : public test::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        // An empty path means there is no file-system model. The skip comes before anything is
        // written or set in the environment.
        if (os::testing::modelFilePath(L"C:\\").empty())
            GTEST_SKIP() << "the stand-in library is placed in the file-system model only";
        std::ifstream module(VX_STANDIN_API_FILE, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(module),
                                std::istreambuf_iterator<char>()};
        ASSERT_FALSE(bytes.empty());
        write(at(L"vxinstallerapi.dll"), bytes);
        // The log is kept by its path outside the model, because calls() opens it with a plain
        // std::ifstream.
        log_ = os::testing::modelFilePath(at(L"calls.log"));
        os::setEnvironmentVariable(L"VX_STANDIN_API_LOG", sys::toWide(log_));
        os::setEnvironmentVariable(L"VX_STANDIN_API", L"normal");
    }
    void TearDown() override {
        // The environment belongs to the whole process, so a behaviour chosen by one case would
        // otherwise carry over into the next.
        os::setEnvironmentVariable(L"VX_STANDIN_API", L"normal");
        ScratchFolder::TearDown();
    }
    void locate(const std::wstring& path) {
        os::registry::Key key = nullptr;
        ASSERT_EQ(os::registry::createKeyWide(
                      os::registry::hiveKey(os::registry::Hive::LocalMachine),
                      L"SOFTWARE\\Vextrel\\Core", os::registry::KeyAllAccess, false, key),
                  0u);
        std::vector<std::uint8_t> bytes;
        // The registry takes raw bytes, so each UTF-16 unit is split low byte first: L'C' (0x0043)
        // becomes 43 00. Two zero bytes follow as the terminator, which the size passed below
        // includes.
        for (wchar_t c : path) {
            bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
        }
        bytes.insert(bytes.end(), {0, 0});
        EXPECT_EQ(os::registry::setValueWide(key, L"InstallerApiFileLocation", os::registry::RegSz,
                                             bytes.data(),
                                             static_cast<std::uint32_t>(bytes.size())),
                  0u);
        os::registry::closeKey(key);
    }
    void sign(std::uint32_t trust, const std::wstring& signer) {
        ASSERT_TRUE(os::testing::setFileSignature(at(L"vxinstallerapi.dll"), trust, signer));
    }
    // A log that was never created cannot be opened and gives an empty list, which is how a case
    // sees that no call was made.
    std::vector<std::string> calls() const {
        std::ifstream input(log_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(input, line);)
            lines.push_back(line);
        return lines;
    }

    std::string log_;
};

TEST_F(InstallerApiLibraryTest, WithoutTheLibraryTheVersionIsZeroAndRebootIsNotTold) {
    // Starts from a value other than zero, so the comparison below proves that the call wrote a
    // zero version and did not just leave the argument alone.
    sys::PackedVersion version(1, 2, 3, 4);
    EXPECT_TRUE(getInstalledCoreVersion(version));
    EXPECT_EQ(version, sys::PackedVersion());
    EXPECT_FALSE(setSoftwareRequiresReboot(true));
    // Now the registry does name a library but the file is absent; the outcome must equal that of
    // no entry at all.
    locate(at(L"missing.dll"));
    EXPECT_TRUE(getInstalledCoreVersion(version));
    EXPECT_FALSE(setSoftwareRequiresReboot(true));
}

TEST_F(InstallerApiLibraryTest, ATrustedMakerLibraryIsCopiedLoadedAndReleasedPerCall) {
    locate(at(L"vxinstallerapi.dll"));
    sign(0, MakerSignerName);
    sys::PackedVersion version;
    ASSERT_TRUE(getInstalledCoreVersion(version));
    EXPECT_EQ(version, sys::PackedVersion(8, 0, 644, 0));
    EXPECT_TRUE(setSoftwareRequiresReboot(true));
    // Both requests have their own initialise and uninitialise around them: no loaded library is
    // kept from one to the next.
    EXPECT_EQ(calls(), (std::vector<std::string>{"vxInitialise", "vxGetInstalledProductVersion",
                                                 "vxUninitialise", "vxInitialise",
                                                 "vxSetSoftwareRequiresReboot 56585242 1",
                                                 "vxUninitialise"}));
    // Each call loaded a copy of its own in a folder of its own, never the file itself.
    // Below the system's temporary folder, which the user cannot replace, never the user's.
    const std::wstring temporary = sys::joinPath(os::files::windowsFolder(), L"Temp");
    EXPECT_EQ(os::files::findEntries(temporary, L"VXAPI-*").size(), 2u);
}

TEST_F(InstallerApiLibraryTest, AnUntrustedOrForeignLibraryIsNeverLoaded) {
    locate(at(L"vxinstallerapi.dll"));
    // The first pair has the right signer but a failing trust result, the second a good trust
    // result but another signer, the third no signature. Both conditions must hold before the
    // library is loaded.
    for (const auto& [trust, signer] : {std::pair<std::uint32_t, std::wstring>{
                                            os::signature::TrustUntrustedRoot, MakerSignerName},
                                        {0u, L"Someone Else"},
                                        {os::signature::TrustNoSignature, L""}}) {
        sign(trust, signer);
        sys::PackedVersion version(1, 0, 0, 0);
        EXPECT_TRUE(getInstalledCoreVersion(version));
        EXPECT_EQ(version, sys::PackedVersion());
        EXPECT_FALSE(setSoftwareRequiresReboot(true));
    }
    // Not even vxInitialise was reached, in any of the three rounds.
    EXPECT_TRUE(calls().empty());
}

TEST_F(InstallerApiLibraryTest, FailedInitialisationOrMissingEntriesAreReleased) {
    locate(at(L"vxinstallerapi.dll"));
    sign(0, MakerSignerName);
    os::setEnvironmentVariable(L"VX_STANDIN_API", L"init-fails");
    sys::PackedVersion version(1, 0, 0, 0);
    EXPECT_TRUE(getInstalledCoreVersion(version));
    EXPECT_EQ(version, sys::PackedVersion());
    // The release call is made even though initialising failed, and no version is asked for in
    // between.
    EXPECT_EQ(calls(), (std::vector<std::string>{"vxInitialise", "vxUninitialise"}));

    os::setEnvironmentVariable(L"VX_STANDIN_API", L"no-version");
    // A library that loads but cannot give its version is a failure, unlike an absent or refused
    // one, which counts as version zero and success.
    EXPECT_FALSE(getInstalledCoreVersion(version));

    os::setEnvironmentVariable(L"VX_STANDIN_API", L"normal");
    ASSERT_TRUE(os::testing::hideLibraryEntry("vxUninitialise"));
    // The log still holds lines from the calls above, so the check compares its length before and
    // after instead of expecting it to be empty.
    const std::size_t before = calls().size();
    EXPECT_TRUE(getInstalledCoreVersion(version));
    EXPECT_EQ(version, sys::PackedVersion());
    os::testing::clearLibraryFaults();
    // Nothing of a library without its release entry is called.
    EXPECT_EQ(calls().size(), before);
}

} // namespace
} // namespace vx::tk::installer
