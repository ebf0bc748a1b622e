#include "monitor-tools/annex/LibraryLocation.h"
#include "monitor-tools/annex/Diagnostics.h"
#include "os/FileStream.h"
#include "os/FileSystem.h"
#include "os/Signature.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace vx::annex {
namespace {

// The program's check lets a library in only when the system trusts its signature and the
// maker's certificate made it: any other publisher's signed library would run with the
// program's rights.
TEST(SignatureTrust, LetsInOnlyALibraryTheMakerSigned) {
    const os::testing::ScopedSystemRoot root;
    std::wstring folder;
    ASSERT_TRUE(os::files::temporaryFolder(folder));
    const struct {
        const wchar_t* name;
        std::uint32_t trust;
        std::wstring signer;
        bool letIn;
    } cases[] = {
        {L"maker.dll", 0, MakerSignerName, true},
        {L"other.dll", 0, L"Some Other Publisher", false},
        {L"case.dll", 0, L"VEXTREL TECHNOLOGIES LTD", false},
        {L"forged.dll", os::signature::TrustUntrustedRoot, MakerSignerName, false},
        {L"unsigned.dll", os::signature::TrustNoSignature, L"", false},
    };
    std::ostringstream out;
    setDiagnostics(&out);
    const SignatureTrust trust;
    for (const auto& c : cases) {
        const std::wstring path = folder + (folder.ends_with(L'\\') ? L"" : L"\\") + c.name;
        // The model's paths are ASCII here, so the narrow form is the same text.
        const std::string narrow(path.begin(), path.end());
        SCOPED_TRACE(narrow);
        os::files::FileStream file;
        ASSERT_TRUE(file.open(path, os::files::StreamMode::Write));
        const std::string bytes = "MZ library " + narrow;
        ASSERT_TRUE(file.write(bytes.data(), bytes.size()));
        ASSERT_TRUE(file.close());
        if (!os::testing::setFileSignature(path, c.trust, c.signer)) {
            setDiagnostics(nullptr);
            GTEST_SKIP() << "signatures are chosen in the platform's model only";
        }
        EXPECT_EQ(trust.check(narrow) == 0, c.letIn);
        os::files::deleteFile(path);
    }
    setDiagnostics(nullptr);
}

} // namespace
} // namespace vx::annex
