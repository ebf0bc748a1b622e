/*
 * Checks path building, logged copying and deleting, replacing a file in use, and searching
 * folders. The path tests work on text alone; the others run in a fresh folder below the temporary
 * one, which the fixture creates and removes. Where the system is modelled, the tests can also
 * mark a file as in use and read the list of deletions left for the next restart. Without that
 * model these checks are left out or the test is skipped.
 */
#include "setup/support/win32/FileOperations.h"
#include "setup/support/win32/PathText.h"

#include "os/FileSystem.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace vx::sys::win32 {
namespace {

TEST(PathText, JoinsAndMovesNames) {
    struct Case {
        const wchar_t* folder;
        const wchar_t* name;
        const wchar_t* joined;
    };
    // An empty folder gives the bare name, and a folder that already ends in either kind of slash
    // gets no second one.
    const Case joins[] = {{L"", L"a.sys", L"a.sys"},
                          {L"C:\\d", L"a.sys", L"C:\\d\\a.sys"},
                          {L"C:\\d\\", L"a.sys", L"C:\\d\\a.sys"},
                          {L"C:/d/", L"a.sys", L"C:/d/a.sys"}};
    for (const Case& c : joins)
        EXPECT_EQ(joinPath(c.folder, c.name), c.joined);
    EXPECT_EQ(fileNameIn(L"X:\\setup\\dpinst.exe", L"C:\\t"), L"C:\\t\\dpinst.exe");
    EXPECT_EQ(fileNameIn(L"X:/setup/dpinst.exe", L"C:\\t\\"), L"C:\\t\\dpinst.exe");
    EXPECT_EQ(fileNameIn(L"dpinst.exe", L"C:\\t"), L"C:\\t\\dpinst.exe");
    // A path ending in a slash has no file name, so the result is empty and not the target folder.
    EXPECT_EQ(fileNameIn(L"X:\\setup\\", L"C:\\t"), L"");
    EXPECT_EQ(fileNameIn(L"", L"C:\\t"), L"");
}

TEST(PathText, RandomNamesAreFourHexDigitsAndVary) {
    std::set<std::wstring> names;
    for (int i = 0; i < 64; ++i) {
        const std::wstring name = randomName(L"vxkmd");
        // Five characters of prefix and four digits make 9.
        ASSERT_EQ(name.size(), 9u);
        EXPECT_EQ(name.substr(0, 5), L"vxkmd");
        EXPECT_EQ(name.find_first_not_of(L"0123456789ABCDEF", 5), std::wstring::npos);
        names.insert(name);
    }
    // Calls within one clock tick still differ.
    EXPECT_GT(names.size(), 32u);
}

// A fresh folder in the temporary folder, of the model or of the machine under wine.
class FileOperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(getTempPath(base_));
        // Adds a unique name to the temporary path, so runs do not meet each other's files.
        base_ = makeUniqueFilePath(base_, L"vx-ops-", L"d");
        ASSERT_TRUE(os::files::createFolder(base_));
    }
    void TearDown() override {
        // This switch belongs to the model and not to the fixture, so it is turned off here for
        // the tests that follow.
        os::testing::failRestartDeletes(false);
        std::error_code ignored;
        // With an error code the removal does not throw, so a leftover file cannot fail the test.
        std::filesystem::remove_all(os::testing::testFileLocation(base_), ignored);
    }

    std::wstring at(const std::wstring& name) const { return joinPath(base_, name); }
    // The files of the folder other than the named ones.
    std::vector<std::wstring> othersThan(const std::set<std::wstring>& known) const {
        std::vector<std::wstring> others;
        // The search returns full paths and stays in this folder, so the known names must be
        // passed through at() as well.
        for (const std::wstring& path : findFiles(base_, L"*", 0))
            if (known.count(path) == 0)
                others.push_back(path);
        return others;
    }

    os::testing::ScopedSystemRoot root_;
    Logger::Logged log_{"FileOperationsTest"};
    std::wstring base_;
};

TEST_F(FileOperationsTest, CopyOverwritesAndDeleteRemoves) {
    os::testing::writeTestFile(at(L"a"), "new");
    os::testing::writeTestFile(at(L"b"), "old");
    EXPECT_TRUE(copyFileLogged(at(L"a"), at(L"b"), log_));
    EXPECT_EQ(os::testing::readTestFile(at(L"b")), "new");
    // A failed copy must leave the target as it was.
    EXPECT_FALSE(copyFileLogged(at(L"missing"), at(L"b"), log_));
    EXPECT_EQ(os::testing::readTestFile(at(L"b")), "new");
    deleteFileLogged(at(L"b"), log_);
    EXPECT_FALSE(os::files::exists(at(L"b")));
    // Deleting a file that is already gone must simply return.
    deleteFileLogged(at(L"b"), log_);
}

TEST_F(FileOperationsTest, AFileInUseIsMovedAsideForTheRestartAndReplaced) {
    os::testing::writeTestFile(at(L"vxkmd.sys"), "loaded");
    os::testing::writeTestFile(at(L"source.sys"), "new");
    // False means that the file could not be marked as in use; the replacement is still tested,
    // but the restart list is not.
    const bool modelled = os::testing::setFileInUse(at(L"vxkmd.sys"), true);
    ASSERT_TRUE(replaceFileInUse(at(L"source.sys"), base_, L"vxkmd", L"sys", log_));
    EXPECT_EQ(os::testing::readTestFile(at(L"vxkmd.sys")), "new");
    const std::vector<std::wstring> moved = othersThan({at(L"vxkmd.sys"), at(L"source.sys")});
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(os::testing::readTestFile(moved[0]), "loaded");
    // The old file keeps its prefix and extension and gains four random digits, as in
    // vxkmd1A2B.sys.
    EXPECT_EQ(moved[0].size(), at(L"vxkmd.sys").size() + 4);
    if (modelled) {
        EXPECT_EQ(os::testing::pendingRestartDeletes(), moved);
    }
}

TEST_F(FileOperationsTest, AMissingFileIsNeitherMovedNorCopied) {
    os::testing::writeTestFile(at(L"source.sys"), "new");
    // Without a present file to move, the replacement stops before copying, so no new vxkmd.sys
    // appears.
    EXPECT_FALSE(replaceFileInUse(at(L"source.sys"), base_, L"vxkmd", L"sys", log_));
    EXPECT_FALSE(os::files::exists(at(L"vxkmd.sys")));
    EXPECT_TRUE(othersThan({at(L"source.sys")}).empty());
}

TEST_F(FileOperationsTest, AFailedCopyPutsThePresentFileBack) {
    os::testing::writeTestFile(at(L"vxkmd.sys"), "loaded");
    EXPECT_FALSE(replaceFileInUse(at(L"missing.sys"), base_, L"vxkmd", L"sys", log_));
    EXPECT_EQ(os::testing::readTestFile(at(L"vxkmd.sys")), "loaded");
    // Nothing else is left in the folder, so the file was moved back and not copied back.
    EXPECT_TRUE(othersThan({at(L"vxkmd.sys")}).empty());
}

TEST_F(FileOperationsTest, AnUnscheduledDeletionStillReplacesTheFile) {
    os::testing::writeTestFile(at(L"vxkmd.sys"), "loaded");
    os::testing::writeTestFile(at(L"source.sys"), "new");
    if (!os::testing::failRestartDeletes(true))
        GTEST_SKIP() << "no model of the restart list";
    // Failing to schedule the deletion does not undo the replacement: the old file stays under its
    // random name and is missing from the restart list.
    EXPECT_TRUE(replaceFileInUse(at(L"source.sys"), base_, L"vxkmd", L"sys", log_));
    EXPECT_EQ(os::testing::readTestFile(at(L"vxkmd.sys")), "new");
    EXPECT_EQ(othersThan({at(L"vxkmd.sys"), at(L"source.sys")}).size(), 1u);
    EXPECT_TRUE(os::testing::pendingRestartDeletes().empty());
}

TEST_F(FileOperationsTest, FindFilesGoesAsDeepAsAsked) {
    ASSERT_TRUE(os::files::createFolder(at(L"one")));
    ASSERT_TRUE(os::files::createFolder(at(L"one\\two")));
    os::testing::writeTestFile(at(L"top.inf"), "");
    os::testing::writeTestFile(at(L"one\\mid.inf"), "");
    os::testing::writeTestFile(at(L"one\\two\\low.inf"), "");
    os::testing::writeTestFile(at(L"one\\two\\low.txt"), "");
    // The search promises no order, so both sides are sorted before they are compared.
    const auto sorted = [](std::vector<std::wstring> paths) {
        std::sort(paths.begin(), paths.end());
        return paths;
    };
    // The depth counts levels below the start: 0 stays in the folder, 1 adds "one", and 5 may
    // exceed the real depth.
    EXPECT_EQ(findFiles(base_, L"*.inf", 0), std::vector<std::wstring>{at(L"top.inf")});
    EXPECT_EQ(sorted(findFiles(base_, L"*.inf", 1)), sorted({at(L"top.inf"), at(L"one\\mid.inf")}));
    EXPECT_EQ(sorted(findFiles(base_, L"*.inf", 5)),
              sorted({at(L"top.inf"), at(L"one\\mid.inf"), at(L"one\\two\\low.inf")}));
    // With the last argument true the search returns folders in place of files.
    EXPECT_EQ(sorted(findFiles(base_, L"*", 3, true)), sorted({at(L"one"), at(L"one\\two")}));
    EXPECT_TRUE(findFiles(at(L"none"), L"*", 2).empty());
}

TEST_F(FileOperationsTest, FullPathsAndTheTemporaryFolder) {
    std::wstring temporary;
    ASSERT_TRUE(getTempPath(temporary));
    EXPECT_EQ(temporary.back(), L'\\');
    std::wstring full;
    // The folder x is never created: the ".." is resolved in the text of the path alone.
    ASSERT_TRUE(getFullPathName(base_ + L"\\x\\..\\y.sys", full));
    EXPECT_EQ(full, at(L"y.sys"));
}

} // namespace
} // namespace vx::sys::win32
