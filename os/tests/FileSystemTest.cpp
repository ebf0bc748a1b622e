/*
 * Runs the wide-path file calls inside a folder made afresh for each test, either in the model of
 * a Windows file system or on the machine itself. Test files are planted and read back through the
 * testing helpers, so the calls under test are not judged by themselves alone. Failures are
 * checked by result first and then by lastError, before another call can change it. What only some
 * platforms can imitate, such as links, files in use or the restart list, is asked of a helper
 * first and skipped where that says no.
 */
#include "os/FileSystem.h"
#include "os/Error.h"
#include "os/FileStream.h"
#include "os/Handle.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <tuple>

namespace vx::os::files {
namespace {

// A fresh folder in the temporary folder (of the model, or of the machine under wine).
class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temporaryFolder(base_));
        // The counter grows with each test, so tests of one run get different folders.
        static int counter = 0;
        base_ += L"vx-fs-" + std::to_wstring(::testing::UnitTest::GetInstance()->random_seed()) +
                 L"-" + std::to_wstring(counter++);
        // Refuses a folder that already exists, so remains of an earlier run fail here instead of
        // mixing with this test's files.
        ASSERT_TRUE(createFolder(base_)) << lastError();
        // An empty model path means the calls reach the machine's own folders.
        modelled_ = !testing::modelFilePath(base_).empty();
    }
    void TearDown() override {
        // The restart test leaves its failure switched on, and a later test must not inherit it.
        testing::failRestartDeletes(false);
        std::error_code ignored;
        // Bypasses the tested calls, so cleaning up does not depend on them; errors do not count
        // against the test.
        std::filesystem::remove_all(testing::testFileLocation(base_), ignored);
    }

    std::wstring at(const std::wstring& name) const { return base_ + L"\\" + name; }

    ::vx::os::testing::ScopedSystemRoot root_;
    // Full path of the test's folder without a closing backslash, which at() adds.
    std::wstring base_;
    bool modelled_ = false;
};

TEST_F(FileSystemTest, NamesMatchWithoutCaseAndKeepTheirOwn) {
    ASSERT_TRUE(createFolder(at(L"Drivers")));
    testing::writeTestFile(at(L"Drivers\\VxKmd.SYS"), "image");
    EXPECT_TRUE(exists(at(L"DRIVERS\\vxkmd.sys")));
    EXPECT_TRUE(isFolder(at(L"drivers")));
    EXPECT_FALSE(isFolder(at(L"drivers\\VXKMD.sys")));
    ASSERT_TRUE(copyFile(at(L"drivers\\vxkmd.sys"), at(L"DRIVERS\\Copy.sys"), true));
    EXPECT_EQ(testing::readTestFile(at(L"Drivers\\copy.SYS")), "image");
    // The last argument forbids overwriting, and COPY.sys is the Copy.sys made above.
    EXPECT_FALSE(copyFile(at(L"drivers\\vxkmd.sys"), at(L"drivers\\COPY.sys"), true));
    EXPECT_EQ(lastError(), ErrorFileExists);

    std::vector<std::wstring> names;
    for (const Entry& entry : findEntries(at(L"DRIVERS"), L"*.SyS"))
        names.push_back(entry.name);
    // The order of a listing is not relied on, so the names are sorted before comparing.
    std::sort(names.begin(), names.end());
    // The names come back as they were first written, not in the case they were later asked by.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Copy.sys", L"VxKmd.SYS"}));
}

TEST_F(FileSystemTest, WideNamesSurviveEveryStep) {
    const std::wstring name = L"caf\u00e9 \u4e2d.txt";
    testing::writeTestFile(at(name), "wide");
    ASSERT_TRUE(moveFile(at(name), at(L"\u00e9t\u00e9.txt")));
    EXPECT_FALSE(exists(at(name)));
    const std::vector<Entry> found = findEntries(base_, L"*.txt");
    // Exactly one entry: the move left nothing under the old name.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, L"\u00e9t\u00e9.txt");
    EXPECT_TRUE(deleteFile(at(L"\u00e9t\u00e9.txt")));
}

TEST_F(FileSystemTest, ListingsLeaveOutDotEntriesAndTellFolders) {
    ASSERT_TRUE(createFolder(at(L"sub")));
    testing::writeTestFile(at(L"a.inf"), "");
    testing::writeTestFile(at(L"b.inf"), "");
    std::vector<std::pair<std::wstring, bool>> seen;
    for (const Entry& entry : findEntries(base_, L"*"))
        seen.emplace_back(entry.name, entry.folder);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::pair<std::wstring, bool>>{
                        {L"a.inf", false}, {L"b.inf", false}, {L"sub", true}}));
    // The question mark stands for one character, so a.inf and b.inf match and sub does not.
    EXPECT_EQ(findEntries(base_, L"?.inf").size(), 2u);
    EXPECT_TRUE(findEntries(base_, L"*.sys").empty());
    // An absent folder gives an empty list like a pattern without matches; the last error names
    // the cause.
    EXPECT_TRUE(findEntries(at(L"missing"), L"*").empty());
    EXPECT_EQ(lastError(), ErrorPathNotFound);
}

TEST_F(FileSystemTest, FailuresCarryTheirNumbers) {
    EXPECT_FALSE(deleteFile(at(L"none")));
    EXPECT_EQ(lastError(), ErrorFileNotFound);
    // A missing parent is ErrorPathNotFound, where the missing name itself was ErrorFileNotFound.
    EXPECT_FALSE(createFolder(at(L"none\\deeper")));
    EXPECT_EQ(lastError(), ErrorPathNotFound);
    ASSERT_TRUE(createFolder(at(L"folder")));
    EXPECT_FALSE(createFolder(at(L"FOLDER")));
    EXPECT_EQ(lastError(), ErrorAlreadyExists);
    EXPECT_FALSE(deleteFile(at(L"folder")));
    EXPECT_EQ(lastError(), ErrorAccessDenied);
    testing::writeTestFile(at(L"one"), "1");
    testing::writeTestFile(at(L"two"), "2");
    // moveFile does not overwrite, and TWO is the taken name two in another case.
    EXPECT_FALSE(moveFile(at(L"one"), at(L"TWO")));
    EXPECT_EQ(lastError(), ErrorAlreadyExists);
    EXPECT_EQ(testing::readTestFile(at(L"two")), "2");
    EXPECT_TRUE(removeFolder(at(L"folder")));
}

TEST_F(FileSystemTest, OnlyExistingFilesOpenForTheirAccessLists) {
    EXPECT_EQ(openForAccessControl(at(L"none")), invalidHandle());
    EXPECT_EQ(lastError(), ErrorFileNotFound);
    ASSERT_TRUE(createFolder(at(L"folder")));
    // Folders are refused like missing files: invalidHandle, not null, is the sign of failure.
    EXPECT_EQ(openForAccessControl(at(L"folder")), invalidHandle());
    testing::writeTestFile(at(L"file"), "1");
    const Handle file = openForAccessControl(at(L"FILE"));
    ASSERT_TRUE(isValidHandle(file)) << lastError();
    EXPECT_TRUE(closeHandle(file));
}

TEST_F(FileSystemTest, FullPathsAreTextAlone) {
    struct Case {
        const wchar_t* path;
        const wchar_t* full;
        bool modelOnly; // relative to the model's current folder
    };
    // Surplus .. steps stop at the root, so D:\a\..\..\.. is D:\. From the current folder
    // C:\Windows\System32, ..\Temp\..\x goes up to C:\Windows, into Temp and out again, giving
    // C:\Windows\x; a path starting with a backslash takes only the drive.
    const Case cases[] = {
        {L"C:/x/./y/", L"C:\\x\\y\\", false},
        {L"C:\\a\\..\\b\\c.sys", L"C:\\b\\c.sys", false},
        {L"D:\\a\\..\\..\\..", L"D:\\", false},
        {L"vxkmd.inf", L"C:\\Windows\\System32\\vxkmd.inf", true},
        {L"..\\Temp\\..\\x", L"C:\\Windows\\x", true},
        {L"\\Program Files", L"C:\\Program Files", true},
    };
    for (const Case& c : cases) {
        // The machine's current folder is not known, so relative cases count only in the model.
        if (c.modelOnly && !modelled_)
            continue;
        std::wstring full;
        ASSERT_TRUE(fullPathName(c.path, full)) << std::filesystem::path(c.path).string();
        EXPECT_EQ(full, c.full) << std::filesystem::path(c.path).string();
    }
    std::wstring full;
    EXPECT_FALSE(fullPathName(L"", full));
}

TEST_F(FileSystemTest, ModelHasTheSystemFolders) {
    if (!modelled_)
        GTEST_SKIP() << "the machine's own folders";
    EXPECT_EQ(systemFolder(false), L"C:\\Windows\\System32");
    // True asks for the 32-bit system folder.
    EXPECT_EQ(systemFolder(true), L"C:\\Windows\\SysWOW64");
    EXPECT_EQ(windowsFolder(), L"C:\\Windows");
    for (const wchar_t* folder : {L"c:\\windows\\system32", L"C:\\WINDOWS\\syswow64",
                                  L"C:\\Program Files", L"c:\\program files (x86)"})
        EXPECT_TRUE(isFolder(folder)) << std::filesystem::path(folder).string();
}

TEST_F(FileSystemTest, FilesInUseMoveButAreNeitherOverwrittenNorDeleted) {
    testing::writeTestFile(at(L"vxkmd.sys"), "loaded");
    testing::writeTestFile(at(L"new.sys"), "new");
    if (!testing::setFileInUse(at(L"VXKMD.SYS"), true))
        GTEST_SKIP() << "no model of files in use";
    EXPECT_FALSE(copyFile(at(L"new.sys"), at(L"vxkmd.sys"), false));
    EXPECT_EQ(lastError(), ErrorSharingViolation);
    // The same state gives another number here: overwriting is a sharing violation, deleting
    // denied access.
    EXPECT_FALSE(deleteFile(at(L"vxkmd.sys")));
    EXPECT_EQ(lastError(), ErrorAccessDenied);
    EXPECT_EQ(testing::readTestFile(at(L"vxkmd.sys")), "loaded");
    // Renaming is allowed and frees the name for the new file. The in-use mark goes with the file,
    // so old.sys cannot be deleted until the mark is taken off.
    ASSERT_TRUE(moveFile(at(L"vxkmd.sys"), at(L"old.sys")));
    EXPECT_TRUE(copyFile(at(L"new.sys"), at(L"vxkmd.sys"), false));
    EXPECT_EQ(testing::readTestFile(at(L"vxkmd.sys")), "new");
    EXPECT_FALSE(deleteFile(at(L"old.sys")));
    ASSERT_TRUE(testing::setFileInUse(at(L"old.sys"), false));
    EXPECT_TRUE(deleteFile(at(L"old.sys")));
}

// A replacement takes the old file's place in one step; what it must not replace keeps its bytes.
TEST_F(FileSystemTest, AReplacementTakesTheNameOrLeavesTheOldFileWhole) {
    testing::writeTestFile(at(L"old.txt"), "old");
    testing::writeTestFile(at(L"new.txt"), "new");
    ASSERT_TRUE(replaceFile(at(L"new.txt"), at(L"OLD.TXT"))) << lastError();
    EXPECT_EQ(testing::readTestFile(at(L"old.txt")), "new");
    EXPECT_FALSE(exists(at(L"new.txt")));
    testing::writeTestFile(at(L"next.txt"), "next");
    // Nothing has the name fresh.txt yet; a replacement then works as a plain move.
    ASSERT_TRUE(replaceFile(at(L"next.txt"), at(L"fresh.txt")));
    EXPECT_EQ(testing::readTestFile(at(L"fresh.txt")), "next");

    ASSERT_TRUE(createFolder(at(L"folder")));
    testing::writeTestFile(at(L"spare.txt"), "spare");
    EXPECT_FALSE(replaceFile(at(L"spare.txt"), at(L"folder")));
    EXPECT_EQ(lastError(), ErrorAccessDenied);
    // A held target refuses replacement, and the failed call must leave spare.txt in place, since
    // the link case below still uses it.
    const Handle held = holdFile(at(L"fresh.txt"));
    ASSERT_NE(held, invalidHandle()) << lastError();
    EXPECT_FALSE(replaceFile(at(L"spare.txt"), at(L"fresh.txt")));
    EXPECT_EQ(testing::readTestFile(at(L"fresh.txt")), "next");
    EXPECT_TRUE(closeHandle(held));
    EXPECT_TRUE(exists(at(L"spare.txt")));
    // A link in the name's place goes itself; what it pointed at keeps its bytes.
    testing::writeTestFile(at(L"victim.txt"), "victim");
    if (testing::plantFileLink(at(L"link.txt"), at(L"victim.txt"))) {
        ASSERT_TRUE(replaceFile(at(L"spare.txt"), at(L"link.txt"))) << lastError();
        EXPECT_FALSE(isLink(at(L"link.txt")));
        EXPECT_EQ(testing::readTestFile(at(L"link.txt")), "spare");
        EXPECT_EQ(testing::readTestFile(at(L"victim.txt")), "victim");
    }
}

TEST_F(FileSystemTest, AHeldFileIsReadableButCannotBeChangedUntilReleased) {
    ASSERT_TRUE(createFolder(at(L"package")));
    testing::writeTestFile(at(L"package\\Core.exe"), "checked");
    testing::writeTestFile(at(L"other.exe"), "replacement");
    const Handle held = holdFile(at(L"package\\Core.exe"));
    ASSERT_NE(held, invalidHandle()) << lastError();
    std::string bytes;
    EXPECT_TRUE(readFile(at(L"package\\Core.exe"), bytes));
    EXPECT_EQ(bytes, "checked");
    FileStream stream;
    // Writing, overwriting, deleting and moving are each refused, but only this open is asked for
    // its number.
    EXPECT_FALSE(stream.open(at(L"package\\Core.exe"), StreamMode::Write));
    EXPECT_EQ(lastError(), ErrorSharingViolation);
    EXPECT_FALSE(copyFile(at(L"other.exe"), at(L"package\\Core.exe"), false));
    EXPECT_FALSE(deleteFile(at(L"package\\Core.exe")));
    EXPECT_FALSE(moveFile(at(L"package\\Core.exe"), at(L"moved.exe")));
    // Windows refuses to rename a folder above an open file; wine does not, so only the model is
    // asked.
    if (modelled_) {
        EXPECT_FALSE(moveFile(at(L"package"), at(L"moved")));
    }
    EXPECT_TRUE(readFile(at(L"package\\Core.exe"), bytes));
    EXPECT_EQ(bytes, "checked");
    EXPECT_TRUE(closeHandle(held));
    // The copy refused above now works, so the hold alone was in its way.
    EXPECT_TRUE(copyFile(at(L"other.exe"), at(L"package\\Core.exe"), false)) << lastError();
    EXPECT_TRUE(moveFile(at(L"package"), at(L"moved")));
    EXPECT_TRUE(deleteFile(at(L"moved\\Core.exe")));
    // A missing file cannot be held, and failure is again invalidHandle.
    EXPECT_EQ(holdFile(at(L"moved\\Core.exe")), invalidHandle());
}

TEST_F(FileSystemTest, AFileWrittenUnsharedIsNobodyElsesUntilClosed) {
    testing::writeTestFile(at(L"other.bin"), "other");
    {
        // This block bounds the writer's life, so that its destructor runs before the delete at
        // the end.
        FileStream writer;
        ASSERT_TRUE(writer.open(at(L"payload.7z"), StreamMode::WriteUnshared)) << lastError();
        ASSERT_TRUE(writer.write("7z", 2));
        std::string bytes;
        FileStream reader;
        for (const StreamMode mode : {StreamMode::Read, StreamMode::Write, StreamMode::ReadWrite,
                                      StreamMode::WriteUnshared}) {
            // Even reading is refused, unlike with a held file.
            EXPECT_FALSE(reader.open(at(L"payload.7z"), mode));
            EXPECT_EQ(lastError(), ErrorSharingViolation);
        }
        EXPECT_FALSE(readFile(at(L"payload.7z"), bytes));
        EXPECT_EQ(lastError(), ErrorSharingViolation);
        // Copying needs to read the unshared file as source here and to write it as target in the
        // next line.
        EXPECT_FALSE(copyFile(at(L"payload.7z"), at(L"copy.7z"), false));
        EXPECT_FALSE(copyFile(at(L"other.bin"), at(L"payload.7z"), false));
        EXPECT_FALSE(moveFile(at(L"payload.7z"), at(L"moved.7z")));
        EXPECT_FALSE(deleteFile(at(L"payload.7z")));
        EXPECT_EQ(holdFile(at(L"payload.7z")), invalidHandle());
        ASSERT_TRUE(writer.close());
        EXPECT_TRUE(readFile(at(L"payload.7z"), bytes));
        EXPECT_EQ(bytes, "7z");
        // Left open, the stream's end releases the file as its close does.
        ASSERT_TRUE(writer.open(at(L"payload.7z"), StreamMode::WriteUnshared));
    }
    EXPECT_TRUE(deleteFile(at(L"payload.7z"))) << lastError();
}

// A new file takes only a free name: a file someone made there, open or not, keeps its bytes, and
// a link planted there (to a file, to a missing one, a junction) is neither followed nor replaced.
TEST_F(FileSystemTest, ANewFileTakesOnlyAFreeNameAndNeverGoesThroughALink) {
    testing::writeTestFile(at(L"made.log"), "someone else's");
    ASSERT_TRUE(createFolder(at(L"folder")));
    testing::writeTestFile(at(L"target.txt"), "target");
    // CreateNew must still answer ErrorFileExists for this file, not the sharing violation that
    // opening a held file to write gives.
    const Handle held = holdFile(at(L"made.log"));
    ASSERT_NE(held, invalidHandle()) << lastError();
    std::vector<std::wstring> taken = {at(L"made.log"), at(L"folder")};
    if (testing::plantFileLink(at(L"file.lnk"), at(L"target.txt"))) {
        // Its target does not exist, so an open that followed the link would create missing.txt;
        // its absence is checked below.
        ASSERT_TRUE(testing::plantFileLink(at(L"dangling.lnk"), at(L"missing.txt")));
        ASSERT_TRUE(testing::plantFileLink(at(L"junction"), at(L"folder")));
        taken.insert(taken.end(), {at(L"file.lnk"), at(L"dangling.lnk"), at(L"junction")});
    }
    for (const std::wstring& name : taken) {
        FileStream stream;
        EXPECT_FALSE(stream.open(name, StreamMode::CreateNew))
            << testing::testFileLocation(name).string();
        EXPECT_EQ(lastError(), ErrorFileExists) << testing::testFileLocation(name).string();
    }
    EXPECT_TRUE(closeHandle(held));
    EXPECT_EQ(testing::readTestFile(at(L"made.log")), "someone else's");
    EXPECT_EQ(testing::readTestFile(at(L"target.txt")), "target");
    EXPECT_FALSE(exists(at(L"missing.txt")));
    // Still empty, so nothing was made through the junction either.
    EXPECT_TRUE(findEntries(at(L"folder"), L"*").empty());

    FileStream fresh;
    ASSERT_TRUE(fresh.open(at(L"fresh.log"), StreamMode::CreateNew)) << lastError();
    ASSERT_TRUE(fresh.write("log", 3));
    ASSERT_TRUE(fresh.close());
    EXPECT_EQ(testing::readTestFile(at(L"fresh.log")), "log");
}

TEST_F(FileSystemTest, RestartDeletesAreRecordedNotDone) {
    testing::writeTestFile(at(L"old.sys"), "old");
    // Doubles as a question whether the restart list is modelled and as a switch to let deletes
    // succeed.
    if (!testing::failRestartDeletes(false))
        GTEST_SKIP() << "no model of the restart list";
    // The recorded path has backslashes in place of the forward slash but keeps the caller's
    // Old.sys, though the file is old.sys.
    ASSERT_TRUE(deleteAtRestart(base_ + L"/Old.sys"));
    EXPECT_TRUE(exists(at(L"old.sys")));
    EXPECT_EQ(testing::pendingRestartDeletes(), std::vector<std::wstring>{at(L"Old.sys")});
    ASSERT_TRUE(testing::failRestartDeletes(true));
    EXPECT_FALSE(deleteAtRestart(at(L"old.sys")));
    EXPECT_EQ(lastError(), ErrorAccessDenied);
    // Still the one entry from before: a refused request adds none.
    EXPECT_EQ(testing::pendingRestartDeletes().size(), 1u);
}

// A link is an entry of its own: listed with its flag, deleted or removed itself, its target kept.
TEST_F(FileSystemTest, LinksAreEntriesOfTheirOwnAndTheirTargetsStay) {
    ASSERT_TRUE(createFolder(at(L"target")));
    testing::writeTestFile(at(L"target\\keep.txt"), "keep");
    if (!testing::plantFileLink(at(L"junction"), at(L"target")))
        GTEST_SKIP() << "no model of links";
    ASSERT_TRUE(testing::plantFileLink(at(L"file.lnk"), at(L"target\\keep.txt")));
    ASSERT_TRUE(testing::plantFileLink(at(L"dangling"), at(L"gone.txt")));

    std::vector<std::tuple<std::wstring, bool, bool>> found;
    // Each tuple is name, folder, link, and sorts by name first. A link counts as a folder if its
    // target is one; the dangling link does not.
    for (const Entry& entry : findEntries(base_, L"*"))
        found.emplace_back(entry.name, entry.folder, entry.link);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::tuple<std::wstring, bool, bool>>{{L"dangling", false, true},
                                                                        {L"file.lnk", false, true},
                                                                        {L"junction", true, true},
                                                                        {L"target", true, false}}));
    std::uint32_t bits = 0;
    ASSERT_TRUE(attributes(at(L"junction"), bits));
    // 0x10 is Windows' folder attribute; a junction carries both bits at once.
    EXPECT_EQ(bits & (AttributeReparsePoint | 0x10), AttributeReparsePoint | 0x10);
    EXPECT_TRUE(isLink(at(L"Junction")));
    EXPECT_FALSE(isLink(at(L"target")));
    // Asks after the link, not its target, which does not exist.
    EXPECT_TRUE(exists(at(L"dangling")));

    // A junction is removed as a folder and a file link deleted as a file; the wrong call of the
    // two fails and leaves the link.
    EXPECT_FALSE(deleteFile(at(L"junction")));
    EXPECT_EQ(lastError(), ErrorAccessDenied);
    EXPECT_TRUE(removeFolder(at(L"junction")));
    EXPECT_FALSE(removeFolder(at(L"file.lnk")));
    EXPECT_TRUE(deleteFile(at(L"file.lnk")));
    EXPECT_TRUE(deleteFile(at(L"dangling")));
    EXPECT_EQ(testing::readTestFile(at(L"target\\keep.txt")), "keep");
    EXPECT_EQ(findEntries(base_, L"*").size(), 1u);
}

} // namespace
} // namespace vx::os::files
