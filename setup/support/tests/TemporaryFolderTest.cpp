/*
 * Checks that a temporary folder takes a free name, is marked for deletion at the restart and
 * disappears with its owner, and that deleting a tree neither follows links nor accepts anything
 * but a folder. Files and links planted beforehand stand in the way.
 */
#include "setup/support/win32/TemporaryFolder.h"

#include "os/FileSystem.h"
#include "os/Testing.h"
#include "setup/support/tests/CleanerFixture.h"

#include <gtest/gtest.h>

namespace vx::sys::win32 {
namespace {

using TemporaryFolderTest = tk::cleaner::test::CleanerFixture;

// Names already taken, a link among them, are passed over; the folder is marked to go at the
// restart, and its owner deletes it without entering a junction planted inside.
TEST_F(TemporaryFolderTest, ANewFolderUnderAFreeNameGoesWithItsOwnerButNotThroughALink) {
    write(L"C:\\Windows\\Temp\\VX2.TMP", "taken");
    write(L"C:\\Users\\Admin\\keep.txt", "x");
    ASSERT_TRUE(os::testing::plantFileLink(L"C:\\Windows\\Temp\\VX3.TMP", L"C:\\Users\\Admin"));
    std::wstring path;
    {
        TemporaryFolder folder;
        ASSERT_TRUE(folder.create());
        path = folder.path();
        // VX2 is a file and VX3 a link, so VX4 is the first free name. The path ends in a
        // separator, but the entry for the restart does not.
        EXPECT_EQ(path, L"C:\\Windows\\Temp\\VX4.TMP\\");
        EXPECT_EQ(os::testing::pendingRestartDeletes().back(), L"C:\\Windows\\Temp\\VX4.TMP");
        write(path + L"payload\\setup.inf", "x");
        // Following this link while deleting would take keep.txt along.
        ASSERT_TRUE(os::testing::plantFileLink(path + L"payload\\profile", L"C:\\Users\\Admin"));
    }
    EXPECT_FALSE(exists(path));
    EXPECT_TRUE(exists(L"C:\\Users\\Admin\\keep.txt"));
    EXPECT_TRUE(exists(L"C:\\Windows\\Temp\\VX2.TMP"));
}

TEST_F(TemporaryFolderTest, FolderTreesAreOnlyFolders) {
    write(L"C:\\Windows\\Temp\\file.txt", "x");
    EXPECT_FALSE(deleteFolderTree(L"C"));
    EXPECT_FALSE(deleteFolderTree(L"C:\\Windows\\Temp\\file.txt"));
    EXPECT_FALSE(deleteFolderTree(L"C:\\Windows\\Temp\\missing"));
    EXPECT_TRUE(exists(L"C:\\Windows\\Temp\\file.txt"));

    std::wstring file;
    ASSERT_TRUE(makeTempFileName(L"C:\\Windows\\Temp", L"vxs", file));
    EXPECT_TRUE(exists(file));
    // A temporary file is created at once and marked for the restart as well.
    EXPECT_EQ(os::testing::pendingRestartDeletes().back(), file);
}

} // namespace
} // namespace vx::sys::win32
