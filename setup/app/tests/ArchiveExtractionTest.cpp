/*
 * Extracts small 7z fixtures into a scratch folder and compares the result code, the listing of
 * what was written and the bytes of the files. The refusal tests also look at the folders around
 * the destination, because an archive refused for its names, its totals or a duplicate must leave
 * nothing behind. Failures that come later, while files are being written, must take back what the
 * extraction made and spare what was there before.
 */
#include "setup/app/files/ArchiveExtraction.h"

#include "os/Testing.h"
#include "setup/app/tests/ArchiveFixtures.h"
#include "setup/app/tests/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vx::tk::installer {
namespace {

using Tree = std::vector<std::wstring>;

// The archive stays in the scratch folder after extract, so listings of base_ contain archive.7z.
// Each call to extract replaces the archive of the one before.
class ArchiveExtraction : public test::ScratchFolder {
protected:
    // The fixture written into the scratch folder as archive.7z, extracted into its folder out.
    ArchiveResult extract(const std::string& fixture, const std::wstring& destination = L"out",
                          const ArchiveLimits& limits = {}) {
        write(at(L"archive.7z"), test::archiveFixture(fixture));
        // Cleared so that the text of an earlier failure cannot satisfy a check on this one.
        cause_.clear();
        return extractArchive(at(L"archive.7z"), at(destination), limits, &cause_);
    }
    // Takes a copy and sorts it, so that the comparisons do not depend on the order in which tree
    // lists the entries.
    Tree sorted(Tree entries) const {
        std::sort(entries.begin(), entries.end());
        return entries;
    }
    // The cause of the last extract's failure.
    std::string cause_;
};

TEST_F(ArchiveExtraction, FileEntriesBringTheirFolders) {
    ASSERT_TRUE(os::files::createFolder(at(L"out")));
    EXPECT_EQ(extract("files-only.7z"), ArchiveResult::Success);
    // The destination started empty, so the folders A and A\B were made by the extraction itself.
    EXPECT_EQ(sorted(tree(at(L"out"))), (Tree{L"A", L"A\\B", L"A\\B\\f.txt", L"top.txt"}));
    EXPECT_EQ(read(at(L"out\\A\\B\\f.txt")), "inside\n");
    EXPECT_EQ(read(at(L"out\\top.txt")), "top\n");
}

TEST_F(ArchiveExtraction, FolderEntriesAreMadeEvenWhenEmptyAndFilesAreReplaced) {
    // The destination itself is made too, with or without its trailing separator.
    for (const wchar_t* destination : {L"new\\deep", L"new\\deep\\"}) {
        write(at(L"stale.txt"), "");
        ASSERT_EQ(extract("tree.7z", destination), ArchiveResult::Success) << destination;
        EXPECT_EQ(sorted(tree(at(L"new\\deep"))),
                  (Tree{L"A", L"A\\B", L"A\\B\\f.txt", L"E", L"E\\empty", L"top.txt"}));
        EXPECT_EQ(read(at(L"new\\deep\\top.txt")), "top\n");
    }
    // The old text is longer than the new one, so bytes left over from it would show in the
    // comparison.
    write(at(L"new\\deep\\top.txt"), "older and longer");
    ASSERT_EQ(extract("tree.7z", L"new\\deep"), ArchiveResult::Success);
    EXPECT_EQ(read(at(L"new\\deep\\top.txt")), "top\n");
}

TEST_F(ArchiveExtraction, EntriesThatLeaveTheDestinationRefuseTheWholeArchive) {
    // A file of that name may already be on the machine; its presence afterwards would then prove
    // nothing, and the check is left out.
    const bool cleanRootBefore = !os::files::exists(L"C:\\evil.txt");
    for (const char* fixture : {"climb.7z", "absolute.7z", "drive.7z"}) {
        ASSERT_TRUE(os::files::createFolder(at(L"out")));
        EXPECT_EQ(extract(fixture), ArchiveResult::ArchiveError) << fixture;
        // ArchiveError also stands for exceeded totals, duplicates and links, so the cause is
        // needed to tell that the name was the reason.
        EXPECT_NE(cause_.find("has a name outside the destination"), std::string::npos) << cause_;
        // Not even the harmless entry is written, and nothing lands next to the destination.
        EXPECT_EQ(tree(at(L"out")), Tree{}) << fixture;
        EXPECT_EQ(sorted(tree(base_)), (Tree{L"archive.7z", L"out"})) << fixture;
        // Each fixture starts with an empty destination of its own.
        ASSERT_TRUE(os::files::removeFolder(at(L"out")));
    }
    EXPECT_FALSE(os::files::exists(L"\\abs\\evil.txt"));
    if (cleanRootBefore) {
        EXPECT_FALSE(os::files::exists(L"C:\\evil.txt"));
    }
}

TEST_F(ArchiveExtraction, DamagedOrMissingArchivesFailWithTheirCodes) {
    const std::string whole = test::archiveFixture("tree.7z");
    // A 7z file opens with a signature header of 32 bytes. The cut at 40 leaves that header whole
    // but takes away what it points to, whereas text and an empty file fail at the signature.
    const struct {
        std::string bytes;
        ArchiveResult expected;
    } cases[] = {
        {"not an archive at all, just text", ArchiveResult::NotAnArchive},
        {"", ArchiveResult::NotAnArchive},
        // The start header points past the end.
        {whole.substr(0, whole.size() / 2), ArchiveResult::UnexpectedEnd},
        {whole.substr(0, 40), ArchiveResult::UnexpectedEnd},
    };
    for (const auto& item : cases) {
        write(at(L"archive.7z"), item.bytes);
        EXPECT_EQ(extractArchive(at(L"archive.7z"), at(L"out")), item.expected)
            << item.bytes.size();
        EXPECT_FALSE(os::files::exists(at(L"out\\top.txt")));
    }
    std::string corrupt = whole;
    // Offset 40 lies behind the signature header, so the file still passes as an archive. The XOR
    // with a nonzero value changes the byte whatever it was.
    corrupt[40] = static_cast<char>(corrupt[40] ^ 0x55);
    write(at(L"archive.7z"), corrupt);
    const ArchiveResult damaged = extractArchive(at(L"archive.7z"), at(L"out"));
    // Which code the damage gives is left open; it just must not count as success.
    EXPECT_NE(damaged, ArchiveResult::Success);
    EXPECT_EQ(extractArchive(at(L"missing.7z"), at(L"out")), ArchiveResult::CannotOpenArchive);
}

TEST_F(ArchiveExtraction, EmptyArchiveWritesNothing) {
    EXPECT_EQ(extract("empty.7z"), ArchiveResult::Success);
    // Without entries, not even the destination folder is made.
    EXPECT_EQ(tree(base_), Tree{L"archive.7z"});
}

TEST_F(ArchiveExtraction, BlocksAboveTheLimitAreNotDecoded) {
    // The limit of 8 is below the 11 bytes of content in tree.7z. Exceeding it gives OutOfMemory,
    // unlike the total limits, which give ArchiveError.
    EXPECT_EQ(extract("tree.7z", L"out", ArchiveLimits{8}), ArchiveResult::OutOfMemory);
    EXPECT_FALSE(os::files::exists(at(L"out\\top.txt")));
}

TEST_F(ArchiveExtraction, AnUnwritableDestinationFailsAtTheFirstFile) {
    // A file where the destination folder should be: no folder can be made below it.
    write(at(L"out"), "a file");
    EXPECT_EQ(extract("files-only.7z"), ArchiveResult::CannotWriteOutput);
}

TEST_F(ArchiveExtraction, AFailureTakesAwayWhatTheExtractionMade) {
    // The last entry cannot be written: a folder has its name. What was there stays.
    ASSERT_TRUE(os::files::createFolder(at(L"out")));
    ASSERT_TRUE(os::files::createFolder(at(L"out\\top.txt")));
    write(at(L"out\\keep.txt"), "mine");
    EXPECT_EQ(extract("tree.7z"), ArchiveResult::CannotWriteOutput);
    // A and E, made before the failure, are gone again, while the folder top.txt stays because the
    // extraction did not make it.
    EXPECT_EQ(sorted(tree(at(L"out"))), (Tree{L"keep.txt", L"top.txt"}));
    EXPECT_EQ(read(at(L"out\\keep.txt")), "mine");
}

TEST_F(ArchiveExtraction, ArchivesBeyondTheTotalLimitsWriteNothing) {
    // The 11 bytes are 7 in f.txt and 4 in top.txt.
    ArchiveLimits bytes;
    // tree.7z holds 11 bytes in two files, and six entries.
    bytes.maximumTotalSize = 10;
    EXPECT_EQ(extract("tree.7z", L"out", bytes), ArchiveResult::ArchiveError);
    EXPECT_EQ(sorted(tree(base_)), Tree{L"archive.7z"});
    // The maximum itself is still allowed: 11 bytes pass a limit of 11, and below, six entries
    // pass a limit of 6.
    bytes.maximumTotalSize = 11;
    EXPECT_EQ(extract("tree.7z", L"out", bytes), ArchiveResult::Success);

    // Folders count as entries: A, A\B, E and E\empty add four to the two files. The destination
    // is a new one, since out now exists from the extraction above.
    ArchiveLimits entries;
    entries.maximumEntries = 5;
    EXPECT_EQ(extract("tree.7z", L"other", entries), ArchiveResult::ArchiveError);
    EXPECT_FALSE(os::files::exists(at(L"other")));
    entries.maximumEntries = 6;
    EXPECT_EQ(extract("tree.7z", L"other", entries), ArchiveResult::Success);
}

TEST_F(ArchiveExtraction, TwoEntriesOfOneFileRefuseTheArchive) {
    EXPECT_EQ(extract("twice.7z"), ArchiveResult::ArchiveError);
    // The missing out folder shows that the duplicate was found before anything was made.
    EXPECT_EQ(sorted(tree(base_)), Tree{L"archive.7z"});
}

TEST_F(ArchiveExtraction, NothingIsWrittenThroughALinkInTheDestination) {
    ASSERT_TRUE(os::files::createFolder(at(L"out")));
    ASSERT_TRUE(os::files::createFolder(at(L"elsewhere")));
    write(at(L"victim.txt"), "keep");
    // Followed, this link would put B\f.txt into elsewhere, which must still be empty afterwards.
    if (!os::testing::plantFileLink(at(L"out\\A"), at(L"elsewhere")))
        GTEST_SKIP() << "no model of links";
    // A junction in a folder's place, and a link in a file's place.
    EXPECT_EQ(extract("files-only.7z"), ArchiveResult::ArchiveError);
    EXPECT_EQ(tree(at(L"elsewhere")), Tree{});
    // Takes the first link away, so that the one at top.txt is what causes the next refusal.
    ASSERT_TRUE(os::files::removeFolder(at(L"out\\A")));
    ASSERT_TRUE(os::testing::plantFileLink(at(L"out\\top.txt"), at(L"victim.txt")));
    EXPECT_EQ(extract("files-only.7z"), ArchiveResult::ArchiveError);
    EXPECT_EQ(read(at(L"victim.txt")), "keep");
    // The destination itself may not be one either.
    ASSERT_TRUE(os::testing::plantFileLink(at(L"linked"), at(L"elsewhere")));
    EXPECT_EQ(extract("files-only.7z", L"linked"), ArchiveResult::ArchiveError);
    EXPECT_EQ(tree(at(L"elsewhere")), Tree{});
}

} // namespace
} // namespace vx::tk::installer
