#include "setup/app/run/LogCopy.h"
#include "setup/app/tests/ScratchFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vx::app::setupInstall {
namespace {

class LogCopyTest : public tk::installer::test::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        ASSERT_TRUE(os::files::temporaryFolder(temporary_));
        write(log_, "the run's lines");
    }
    // Under wine the temporary folder is the machine's: what the case made there goes with it.
    void TearDown() override {
        for (const os::files::Entry& entry : os::files::findEntries(temporary_, L"VXT????.LOG")) {
            const std::wstring path = temporary_ + entry.name;
            if (entry.folder)
                os::files::removeFolder(path);
            else
                os::files::deleteFile(path);
        }
        ScratchFolder::TearDown();
    }
    std::wstring named(std::uint32_t number) const {
        static constexpr wchar_t Digits[] = L"0123456789ABCDEF";
        std::wstring name = L"VXT";
        for (int shift = 12; shift >= 0; shift -= 4)
            name += Digits[(number >> shift) & 0xF];
        return temporary_ + name + L".LOG";
    }

    std::wstring temporary_;
    const std::wstring log_ = at(L"private.log");
};

// The user may fill the temporary folder with anything under the names a copy would take: a file
// made to be written by the elevated run, a folder, a link to a file the user may not write, a
// link to a file that does not exist yet. Each name is passed over, keeping what it holds.
TEST_F(LogCopyTest, TheCopyIsANewFileUnderAFreeNameAndTakenNamesKeepWhatTheyHold) {
    write(named(0xFFFE), "the user's");
    ASSERT_TRUE(os::files::createFolder(named(0xFFFF)));
    write(at(L"victim.txt"), "victim");
    const bool links = os::testing::plantFileLink(named(0), at(L"victim.txt"));
    if (links) {
        ASSERT_TRUE(os::testing::plantFileLink(named(1), at(L"gone.txt")));
    }

    const std::wstring copy = copyLogToTemporaryFolderFrom(log_, L"VXT", L"LOG", 0xFFFE);
    EXPECT_EQ(copy, named(links ? 2 : 0));
    EXPECT_EQ(read(copy), "the run's lines");
    EXPECT_EQ(read(named(0xFFFE)), "the user's");
    EXPECT_TRUE(os::files::isFolder(named(0xFFFF)));
    EXPECT_EQ(read(at(L"victim.txt")), "victim");
    EXPECT_FALSE(os::files::exists(at(L"gone.txt")));
    if (links) {
        EXPECT_TRUE(os::files::isLink(named(0)));
        EXPECT_TRUE(os::files::isLink(named(1)));
    }
    EXPECT_EQ(read(log_), "the run's lines");

    // A second copy takes the next free name; a log that cannot be read makes none.
    EXPECT_EQ(copyLogToTemporaryFolderFrom(log_, L"VXT", L"LOG", 0xFFFE), named(links ? 3 : 1));
    EXPECT_EQ(copyLogToTemporaryFolderFrom(at(L"missing.log"), L"VXT", L"LOG", 5), L"");
    EXPECT_FALSE(os::files::exists(named(5)));
}

} // namespace
} // namespace vx::app::setupInstall
