#include "setup/app/files/Signature.h"

#include "core/sys/text/StringUtils.h"
#include "os/Error.h"
#include "os/FileSystem.h"
#include "os/Signature.h"
#include "setup/app/tests/ScratchFolder.h"

#include <gtest/gtest.h>

namespace vx::tk::installer {
namespace {

class SignatureTest : public test::ScratchFolder {
protected:
    // A file with that signature in the platform's model; false where there is none.
    bool signedFile(const std::wstring& name, std::uint32_t trust, const std::wstring& signer) {
        write(at(name), "MZ program text of " + sys::toNarrow(name));
        return os::testing::setFileSignature(at(name), trust, signer);
    }
};

TEST_F(SignatureTest, AnUnsignedFileHasNoSignerAndIsNotTrusted) {
    write(at(L"plain.exe"), "no signature here");
    EXPECT_EQ(Signature::fileSignedBy(at(L"plain.exe")), L"");
    EXPECT_FALSE(Signature::isSignedFileTrusted(at(L"plain.exe")));
    EXPECT_NE(os::lastError(), 0u);
    EXPECT_FALSE(isSignedByMaker(at(L"plain.exe")));
    EXPECT_FALSE(Signature::isSignedFileTrusted(at(L"missing.exe")));
}

TEST_F(SignatureTest, TrustComesFirstAndTheSignerMustMatchExactly) {
    if (!signedFile(L"maker.exe", 0, MakerSignerName))
        GTEST_SKIP() << "signatures are chosen in the platform's model only";
    const struct {
        const wchar_t* name;
        std::uint32_t trust;
        std::wstring signer;
        bool trusted;
        bool maker;
    } cases[] = {
        {L"maker.exe", 0, MakerSignerName, true, true},
        {L"test.exe", 0, MakerTestSignerName, true, VX_ACCEPT_TEST_SIGNER != 0},
        {L"case.exe", 0, sys::toWide(sys::toUpper(sys::toNarrow(MakerSignerName))), true, false},
        {L"other.exe", 0, L"Someone Else", true, false},
        // The maker's name in a certificate that no trusted root vouches for.
        {L"forged.exe", os::signature::TrustUntrustedRoot, MakerSignerName, false, false},
        {L"distrusted.exe", os::signature::TrustExplicitDistrust, MakerSignerName, false, false},
    };
    for (const auto& item : cases) {
        ASSERT_TRUE(signedFile(item.name, item.trust, item.signer)) << item.name;
        EXPECT_EQ(Signature::fileSignedBy(at(item.name)), item.signer) << item.name;
        EXPECT_EQ(Signature::isSignedFileTrusted(at(item.name)), item.trusted) << item.name;
        if (!item.trusted) {
            EXPECT_EQ(os::lastError(), item.trust) << item.name;
        }
        EXPECT_EQ(isSignedByMaker(at(item.name)), item.maker) << item.name;
    }
}

TEST_F(SignatureTest, ContentsChangedAfterSigningBreakTheDigest) {
    if (!signedFile(L"changed.exe", 0, MakerSignerName))
        GTEST_SKIP() << "signatures are chosen in the platform's model only";
    ASSERT_TRUE(isSignedByMaker(at(L"changed.exe")));
    write(at(L"changed.exe"), "MZ patched program");
    EXPECT_FALSE(Signature::isSignedFileTrusted(at(L"changed.exe")));
    EXPECT_EQ(os::lastError(), os::signature::TrustBadDigest);
    EXPECT_FALSE(isSignedByMaker(at(L"changed.exe")));
}

// The platform's own trust provider over files signed at build time with the test certificate:
// a program, a cabinet and a catalog are trusted, and the embedded signatures of the program and
// the cabinet name their signer. One changed byte that the signature covers breaks a program's
// digest; wine checks the digest of programs only, so the changed cabinet and catalog are not
// asked about.
TEST_F(SignatureTest, SignedFilesNameTheirSignerAndAChangedProgramBreaks) {
    const std::string folder = VX_SETUP_STANDIN_FOLDER;
    if (folder.empty())
        GTEST_SKIP() << "files signed for real exist in a Windows test tree only";
    const struct {
        const char* file;
        bool signerNamed;
    } cases[] = {
        {"package.exe", true},
        {"product.cab", true},
        {"catalog.cat", false},
    };
    std::string program;
    for (const auto& item : cases) {
        SCOPED_TRACE(item.file);
        std::string bytes;
        ASSERT_TRUE(os::files::readFile(sys::toWide(folder + "/" + item.file), bytes));
        const std::wstring copy = at(sys::toWide(item.file));
        write(copy, bytes);
        EXPECT_TRUE(Signature::isSignedFileTrusted(copy)) << os::lastError();
        if (item.signerNamed) {
            EXPECT_EQ(Signature::fileSignedBy(copy), MakerTestSignerName);
            EXPECT_EQ(isSignedByMaker(copy), VX_ACCEPT_TEST_SIGNER != 0);
        }
        if (program.empty())
            program = bytes;
    }
    // A byte of the text in the program's header, which the program never runs.
    const std::size_t place = program.find("This program");
    ASSERT_NE(place, std::string::npos);
    program[place] = static_cast<char>(program[place] ^ 1);
    write(at(L"changed.exe"), program);
    EXPECT_FALSE(Signature::isSignedFileTrusted(at(L"changed.exe")));
    EXPECT_EQ(os::lastError(), os::signature::TrustBadDigest);
    EXPECT_FALSE(isSignedByMaker(at(L"changed.exe")));
}

} // namespace
} // namespace vx::tk::installer
