/*
 * Checks the file helpers of the setup on real reads and writes inside a scratch folder: temporary
 * copies under another extension, merging one folder into another, new temporary files and
 * clearing attributes. The base fixture makes the folder before each test and removes it with its
 * contents afterwards. Several tests open an inner scope because a temporary copy is tied to the
 * lifetime of its object, and the files have to be looked at both before and after its destructor.
 */
#include "setup/app/files/SetupFiles.h"
#include "setup/app/files/TemporaryCopy.h"

#include "core/sys/text/StringUtils.h"
#include "setup/app/tests/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace vx::tk::installer {
namespace {

using Tree = std::vector<std::wstring>;

class SetupFilesTest : public test::ScratchFolder {
protected:
    // Sorts a copy of the listing, so the comparison does not depend on the order in which the
    // file system returns its entries.
    static Tree sorted(Tree entries) {
        std::sort(entries.begin(), entries.end());
        return entries;
    }
    // The text of what copySetupFiles throws, empty when it does not.
    static std::string copyFailure(const std::wstring& source, const std::wstring& target) {
        try {
            copySetupFiles(source, target);
        } catch (const std::exception& error) {
            return error.what();
        }
        return {};
    }
};

TEST_F(SetupFilesTest, TemporaryCopyUsesTheSourceWhenTheExtensionMatches) {
    write(at(L"Core.exe"), "program");
    {
        // No copy is made here, so the path is the source itself. The read after the scope proves
        // that the destructor does not delete it.
        TemporaryCopy copy(at(L"Core.exe"), L".exe");
        EXPECT_EQ(copy.getPath(), at(L"Core.exe"));
    }
    EXPECT_EQ(read(at(L"Core.exe")), "program");
    // Only the last part of a path counts, so the dot in the folder "a.b" is no extension, nor are
    // the dots of "..". Of several dots the last one decides.
    EXPECT_EQ(pathExtension(L"C:\\a.b\\name"), L"");
    EXPECT_EQ(pathExtension(L"C:\\a\\.."), L"");
    EXPECT_EQ(pathExtension(L"x.tar.gz"), L".gz");
}

TEST_F(SetupFilesTest, TemporaryCopyLivesAsLongAsTheObject) {
    write(at(L"Core.dat"), "program bytes");
    {
        TemporaryCopy copy(at(L"Core.dat"), L".exe");
        // The copy lies beside the source, with the extension replaced: Core.dat becomes Core.exe.
        EXPECT_EQ(copy.getPath(), at(L"Core.exe"));
        EXPECT_EQ(read(at(L"Core.exe")), "program bytes");
    }
    EXPECT_FALSE(os::files::exists(at(L"Core.exe")));
    EXPECT_TRUE(os::files::exists(at(L"Core.dat")));
}

TEST_F(SetupFilesTest, TemporaryCopyNeverOverwritesAnExistingFile) {
    write(at(L"Core.dat"), "new program");
    write(at(L"Core.exe"), "someone else's");
    {
        TemporaryCopy copy(at(L"Core.dat"), L".exe");
        // When the wanted name is taken, the object falls back to the source path, and its
        // destructor must leave the other file alone.
        EXPECT_EQ(copy.getPath(), at(L"Core.dat"));
    }
    EXPECT_EQ(read(at(L"Core.exe")), "someone else's");
    // The extensions differ in case only: a copy is tried, and the file system, which ignores
    // case, finds the name taken.
    write(at(L"Setup.EXE"), "program");
    TemporaryCopy upper(at(L"Setup.EXE"), L".exe");
    EXPECT_EQ(upper.getPath(), at(L"Setup.EXE"));
}

TEST_F(SetupFilesTest, CopySetupFilesMergesPlainFilesOnly) {
    ASSERT_TRUE(os::files::createFolder(at(L"extra")));
    ASSERT_TRUE(os::files::createFolder(at(L"extra\\sub")));
    // The two spellings of dpinst.xml name one file on a file system that ignores case, so the
    // second write replaces the first and one entry is expected later.
    for (const wchar_t* name : {L"a.inf", L"dpinst.xml", L"DPInst.xml", L"VextrelCore.exe",
                                L"VextrelCore64.exe", L"sub\\deep.sys"})
        write(at(std::wstring(L"extra\\") + name), "from extra");
    ASSERT_TRUE(os::files::createFolder(at(L"main")));
    ASSERT_TRUE(os::files::createFolder(at(L"main\\x64")));
    write(at(L"main\\x64\\a.inf"), "older");
    ASSERT_EQ(copyFailure(at(L"extra"), at(L"main\\x64")), "");
    // The exact listing shows what is left out: both VextrelCore programs and the subfolder with
    // its file. The a.inf already in the target is replaced, as the next check shows.
    EXPECT_EQ(sorted(tree(at(L"main\\x64"))), (Tree{L"a.inf", L"dpinst.xml"}));
    EXPECT_EQ(read(at(L"main\\x64\\a.inf")), "from extra");

    ASSERT_TRUE(os::files::createFolder(at(L"empty")));
    // An empty source still creates the target, together with its missing parent folder "new".
    ASSERT_EQ(copyFailure(at(L"empty"), at(L"new\\target")), "");
    EXPECT_TRUE(os::files::isFolder(at(L"new\\target")));
    EXPECT_EQ(tree(at(L"new\\target")), Tree{});

    // A folder whose name is more than ASCII, as a user's name may be.
    ASSERT_EQ(copyFailure(at(L"extra"), at(L"J\u00fcrgen\\x64")), "");
    EXPECT_EQ(read(at(L"J\u00fcrgen\\x64\\a.inf")), "from extra");
}

TEST_F(SetupFilesTest, CopySetupFilesFailuresSayWhy) {
    write(at(L"file"), "");
    ASSERT_TRUE(os::files::createFolder(at(L"empty")));
    EXPECT_EQ(copyFailure(at(L"empty"), at(L"file")),
              sys::toNarrow(at(L"file")) + "is not directory.");
    EXPECT_NE(copyFailure(at(L"missing"), at(L"t")), "");
    EXPECT_EQ(
        copyFailure(at(L"empty"), at(L"file\\below"))
            .rfind("Failed to create directory " + sys::toNarrow(at(L"file\\below")) + ", ", 0),
        0u);
}

TEST_F(SetupFilesTest, TemporaryFilesAreNewAndGoAtTheNextRestart) {
    std::wstring first;
    std::wstring second;
    ASSERT_EQ(createTempFileIn(base_, L"VXI", first), 0u);
    ASSERT_EQ(createTempFileIn(base_, L"VXI", second), 0u);
    EXPECT_NE(first, second);
    // read gives "<missing>" for a file it cannot open, so an empty text proves that the file
    // exists and has no content.
    EXPECT_EQ(read(first), "");
    EXPECT_EQ(first.rfind(at(L"VXI"), 0), 0u);
    const std::vector<std::wstring> pending = os::testing::pendingRestartDeletes();
    // The list of pending deletes is checked on the model only; elsewhere the model path is empty.
    if (os::testing::modelFilePath(L"C:\\").size() != 0) {
        EXPECT_NE(std::find(pending.begin(), pending.end(), first), pending.end());
    }
    std::wstring unchanged = L"unchanged";
    // A failed call must leave the output text as it was.
    EXPECT_NE(createTempFileIn(at(L"missing"), L"VXI", unchanged), 0u);
    EXPECT_EQ(unchanged, L"unchanged");
    std::wstring inTemp;
    ASSERT_EQ(createTempFile(L"VXI", inTemp), 0u);
    EXPECT_TRUE(os::files::exists(inTemp));
    // This file was made without naming the scratch folder, so the fixture's removal cannot be
    // relied on to delete it.
    os::files::deleteFile(inTemp);
}

TEST_F(SetupFilesTest, ClearingTheReadOnlyBitMakesAFileWritable) {
    write(at(L"api.dll"), "library");
    ASSERT_TRUE(os::files::setAttributes(at(L"api.dll"), 0x01));
    std::uint32_t value = 0;
    ASSERT_TRUE(os::files::attributes(at(L"api.dll"), value));
    EXPECT_EQ(value & 0x01, 0x01u);
    // The second argument names the bits to clear, not the attributes to set.
    EXPECT_TRUE(clearFileAttributes(at(L"api.dll"), 0x01));
    ASSERT_TRUE(os::files::attributes(at(L"api.dll"), value));
    EXPECT_EQ(value & 0x01, 0u);
    EXPECT_FALSE(clearFileAttributes(at(L"missing.dll"), 0x01));
}

} // namespace
} // namespace vx::tk::installer
