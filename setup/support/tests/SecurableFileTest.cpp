/*
 * Changes the access list of a real temporary file through SecurableFile and reads the list back
 * as text to see whether the new entries are there. The fixture makes the file and splits its path
 * into the folder and name that SecurableFile takes. A file that cannot be opened has to refuse
 * the change.
 */
#include "setup/support/win32/SecurableFile.h"
#include "core/sys/win32/WindowsSecurityIdentifier.h"
#include "os/FileSystem.h"
#include "os/Security.h"
#include "setup/support/win32/SystemFacts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vx::sys::win32 {
namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;

class SecurableFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(os::files::temporaryFolder(folder_));
        ASSERT_TRUE(os::files::makeTempFileName(folder_, L"vxs", path_));
        // Takes what follows the last separator of either kind. Without a separator, npos + 1
        // wraps to 0 and the whole path is the name.
        name_ = path_.substr(path_.find_last_of(L"\\/") + 1);
    }
    void TearDown() override { os::files::deleteFile(path_); }

    std::wstring folder_;
    std::wstring path_;
    std::wstring name_;
};

TEST_F(SecurableFileTest, ApplicationPackagesGetReadAndExecuteEntries) {
    void* const sid = allApplicationPackagesSid();
    ASSERT_NE(sid, nullptr);
    const WindowsSecurityIdentifier packages(sid);
    SecurableFile file(name_, folder_);
    ASSERT_TRUE(os::isValidHandle(file.getHandle()));
    EXPECT_TRUE(file.setAccess(packages, true, AccessRead));
    EXPECT_TRUE(file.setAccess(packages, true, AccessExecute));
    std::string dacl;
    ASSERT_EQ(os::security::daclText(file.getHandle(), os::security::FileObject, dacl), 0u);
    // The text form may show this identifier in full or by its two-letter alias AC, so both
    // spellings count.
    if (dacl.find("S-1-15-2-1") == std::string::npos && dacl.find(";AC)") == std::string::npos) {
        // Some systems (wine) accept the change of a file's list without keeping it: the same
        // change for the built-in users tells.
        const WindowsSecurityIdentifier users(os::security::sidFromString("S-1-5-32-545"));
        ASSERT_TRUE(file.setAccess(users, true, AccessRead));
        ASSERT_EQ(os::security::daclText(file.getHandle(), os::security::FileObject, dacl), 0u);
        // If the users' entry is lost as well, the system is at fault and the test is skipped; if
        // it was kept, the check below fails for the packages.
        if (dacl.find(";BU)") == std::string::npos &&
            dacl.find("S-1-5-32-545") == std::string::npos)
            GTEST_SKIP() << "the system does not keep the access lists of files: " << dacl;
    }
    EXPECT_THAT(dacl, AnyOf(HasSubstr("S-1-15-2-1"), HasSubstr(";AC)")));
}

TEST_F(SecurableFileTest, AFileThatCannotBeOpenedRefusesEveryChange) {
    const WindowsSecurityIdentifier packages(allApplicationPackagesSid());
    SecurableFile missing(L"missing-" + name_, folder_);
    EXPECT_FALSE(os::isValidHandle(missing.getHandle()));
    EXPECT_FALSE(missing.setAccess(packages, true, AccessRead));
}

} // namespace
} // namespace vx::sys::win32
