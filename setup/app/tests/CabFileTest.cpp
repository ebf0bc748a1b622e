#include "setup/app/files/CabFile.h"

#include "core/sys/text/StringUtils.h"
#include "os/Registry.h"
#include "os/Testing.h"
#include "setup/app/tests/ArchiveFixtures.h"
#include "setup/app/tests/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace vx::tk::installer {
namespace {

using Tree = std::vector<std::wstring>;

class CabFileTest : public test::ScratchFolder {
protected:
    // The fixture written into the scratch folder as archive.cab; its path.
    std::wstring cabinet(const std::string& fixture) {
        write(at(L"archive.cab"), test::archiveFixture(fixture));
        return at(L"archive.cab");
    }
    std::wstring folder(const std::wstring& name) const { return at(name); }
    static Tree sorted(Tree entries) {
        std::sort(entries.begin(), entries.end());
        return entries;
    }
};

TEST_F(CabFileTest, ExtractsEveryFileOrTheFilteredOnes) {
    const std::wstring path = cabinet("good.cab");
    // Folders named by the files are not made: the destination provides them.
    ASSERT_TRUE(os::files::createFolder(at(L"all")));
    ASSERT_TRUE(os::files::createFolder(at(L"all\\A")));
    ASSERT_TRUE(os::files::createFolder(at(L"all\\A\\B")));
    ASSERT_TRUE(os::files::createFolder(at(L"one")));
    write(at(L"all\\top.txt"), "an older and longer text");
    CabFile cab(path);
    ASSERT_TRUE(cab.extract(folder(L"all"), {}));
    EXPECT_EQ(read(at(L"all\\top.txt")), "top\n");
    EXPECT_EQ(read(at(L"all\\A\\B\\f.txt")), "inside\n");
    // With and without the trailing separator, the same paths.
    ASSERT_TRUE(cab.extract(folder(L"one\\"), {"top.txt"}));
    EXPECT_EQ(tree(at(L"one")), Tree{L"top.txt"});
    ASSERT_TRUE(cab.extract(folder(L"one"), {"top.txt"}));
    EXPECT_EQ(tree(at(L"one")), Tree{L"top.txt"});
    // The folder of a file is missing: its file cannot be created.
    EXPECT_FALSE(cab.extract(folder(L"one"), {}));
}

// A user's temporary folder may carry any letter: the paths never pass through narrow text.
TEST_F(CabFileTest, PathsBeyondLatinLettersReachTheirFiles) {
    const std::wstring user = L"\u0141ukasz \u4e2d";
    ASSERT_TRUE(os::files::createFolder(at(user)));
    ASSERT_TRUE(os::files::createFolder(at(user + L"\\out")));
    write(at(user + L"\\archive.cab"), test::archiveFixture("good.cab"));
    CabFile cab(at(user + L"\\archive.cab"));
    ASSERT_TRUE(cab.extract(at(user + L"\\out"), {"top.txt"}));
    EXPECT_EQ(read(at(user + L"\\out\\top.txt")), "top\n");
}

TEST_F(CabFileTest, OnlyOneInstanceLivesAtATime) {
    const std::wstring path = cabinet("good.cab");
    ASSERT_TRUE(os::files::createFolder(at(L"out")));
    CabFile first(path);
    try {
        CabFile second(path);
        FAIL() << "a second instance was made";
    } catch (const CabFile::Exception& error) {
        EXPECT_STREQ(error.what(), "There may be only one instance of CabFile at a time");
    }
    EXPECT_TRUE(first.extract(folder(L"out"), {"top.txt"}));
}

TEST_F(CabFileTest, NamesThatLeaveTheDestinationRefuseTheWholeCabinet) {
    const bool cleanRootBefore = !os::files::exists(L"C:\\evil.txt");
    for (const char* fixture : {"climb.cab", "absolute.cab", "drive.cab"}) {
        ASSERT_TRUE(os::files::createFolder(at(L"out")));
        {
            CabFile cab(cabinet(fixture));
            EXPECT_FALSE(cab.extract(folder(L"out"), {})) << fixture;
        }
        // Not even the harmless file is written, and nothing lands next to the destination.
        EXPECT_EQ(tree(at(L"out")), Tree{}) << fixture;
        EXPECT_EQ(sorted(tree(base_)), (Tree{L"archive.cab", L"out"})) << fixture;
        ASSERT_TRUE(os::files::removeFolder(at(L"out")));
    }
    // A filter that leaves the bad name out extracts the rest.
    ASSERT_TRUE(os::files::createFolder(at(L"out")));
    CabFile cab(cabinet("climb.cab"));
    EXPECT_TRUE(cab.extract(folder(L"out"), {"safe.txt"}));
    EXPECT_EQ(tree(at(L"out")), Tree{L"safe.txt"});
    EXPECT_FALSE(os::files::exists(L"\\abs\\evil.txt"));
    if (cleanRootBefore) {
        EXPECT_FALSE(os::files::exists(L"C:\\evil.txt"));
    }
}

TEST_F(CabFileTest, DamagedOrMissingCabinetsFailCleanly) {
    ASSERT_TRUE(os::files::createFolder(at(L"out")));
    const std::string whole = test::archiveFixture("good.cab");
    std::string corrupt = whole;
    // The last bytes of the compressed data block.
    corrupt.resize(corrupt.size() - 3);
    for (const std::string& bytes : {whole.substr(0, whole.size() / 2), whole.substr(0, 20),
                                     corrupt, std::string("not a cabinet at all"), std::string()}) {
        write(at(L"archive.cab"), bytes);
        CabFile cab(at(L"archive.cab"));
        EXPECT_FALSE(cab.extract(folder(L"out"), {"top.txt"})) << bytes.size();
    }
    CabFile missing(at(L"missing.cab"));
    EXPECT_FALSE(missing.extract(folder(L"out"), {}));
}

TEST_F(CabFileTest, TwoNamesOfOneFileRefuseTheCabinet) {
    ASSERT_TRUE(os::files::createFolder(at(L"out")));
    {
        CabFile cab(cabinet("twice.cab"));
        EXPECT_FALSE(cab.extract(folder(L"out"), {}));
        // One of the two alone is a name like any other.
        EXPECT_TRUE(cab.extract(folder(L"out"), {"a.txt"}));
    }
    EXPECT_EQ(tree(at(L"out")), Tree{L"a.txt"});
}

TEST_F(CabFileTest, AFileShortOfItsDeclaredSizeFailsAndLeavesNothing) {
    ASSERT_TRUE(os::files::createFolder(at(L"out")));
    ASSERT_TRUE(os::files::createFolder(at(L"out\\A")));
    ASSERT_TRUE(os::files::createFolder(at(L"out\\A\\B")));
    {
        CabFile cab(cabinet("long.cab"));
        EXPECT_FALSE(cab.extract(folder(L"out"), {}));
    }
    EXPECT_EQ(sorted(tree(at(L"out"))), (Tree{L"A", L"A\\B"}));
}

TEST_F(CabFileTest, AFailedExtractionTakesAwayTheFilesItMade) {
    // The second file's folder is missing: the first, written already, goes again; a file that
    // was there before stays.
    ASSERT_TRUE(os::files::createFolder(at(L"out")));
    write(at(L"out\\keep.txt"), "mine");
    {
        CabFile cab(cabinet("good.cab"));
        EXPECT_FALSE(cab.extract(folder(L"out"), {}));
    }
    EXPECT_EQ(tree(at(L"out")), Tree{L"keep.txt"});
}

// A file the cabinet would have replaced keeps its bytes when the extraction fails, after its
// replacement was written or while it was.
TEST_F(CabFileTest, AFailedExtractionKeepsTheFilesItWouldHaveReplaced) {
    const struct {
        const char* fixture;
        const char* failure;
    } cases[] = {
        {"good.cab", "the next file's folder is missing"},
        {"long.cab", "the replacement is short of its declared size"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.failure);
        const std::wstring out = at(sys::toWide(each.fixture) + L".out");
        ASSERT_TRUE(os::files::createFolder(out));
        write(out + L"\\top.txt", "an older and longer text");
        {
            CabFile cab(cabinet(each.fixture));
            EXPECT_FALSE(cab.extract(out, {}));
        }
        EXPECT_EQ(read(out + L"\\top.txt"), "an older and longer text");
        EXPECT_EQ(tree(out), Tree{L"top.txt"});
    }
}

TEST_F(CabFileTest, NothingIsWrittenThroughALinkInTheDestination) {
    ASSERT_TRUE(os::files::createFolder(at(L"out")));
    ASSERT_TRUE(os::files::createFolder(at(L"elsewhere")));
    write(at(L"victim.txt"), "keep");
    if (!os::testing::plantFileLink(at(L"out\\A"), at(L"elsewhere")))
        GTEST_SKIP() << "no model of links";
    ASSERT_TRUE(os::testing::plantFileLink(at(L"out\\top.txt"), at(L"victim.txt")));
    {
        CabFile cab(cabinet("good.cab"));
        EXPECT_FALSE(cab.extract(folder(L"out"), {"A\\B\\f.txt"}));
        EXPECT_FALSE(cab.extract(folder(L"out"), {"top.txt"}));
    }
    EXPECT_EQ(tree(at(L"elsewhere")), Tree{});
    EXPECT_EQ(read(at(L"victim.txt")), "keep");
}

// A cabinet of one stored folder whose files declare the sizes given, at offsets one after the
// other; only the first data block is there (the bytes of the first file, up to 32 KiB), since
// what the limits judge is what the headers declare.
std::string declaringCabinet(const std::vector<std::pair<std::string, std::uint32_t>>& files,
                             const std::string& firstBytes) {
    std::string out;
    const auto u16 = [&](std::uint32_t value) {
        out += static_cast<char>(value & 0xFF);
        out += static_cast<char>((value >> 8) & 0xFF);
    };
    const auto u32 = [&](std::uint32_t value) {
        u16(value & 0xFFFF);
        u16(value >> 16);
    };
    std::string entries;
    for (const auto& [name, size] : files)
        entries += std::string(16, '\0') + name + '\0';
    const std::uint32_t filesAt = 36 + 8;
    const std::uint32_t dataAt = filesAt + static_cast<std::uint32_t>(entries.size());
    const std::uint32_t total = dataAt + 8 + static_cast<std::uint32_t>(firstBytes.size());
    out += "MSCF";
    u32(0);
    u32(total);
    u32(0);
    u32(filesAt);
    u32(0);
    out += '\x03';
    out += '\x01';
    u16(1);
    u16(static_cast<std::uint32_t>(files.size()));
    u16(0);
    u16(0x1234);
    u16(0);
    // The folder: its data blocks' start, as many blocks as the sizes need, stored.
    u32(dataAt);
    u16(0xFFFF);
    u16(0);
    std::uint32_t offset = 0;
    for (const auto& [name, size] : files) {
        u32(size);
        u32(offset);
        u16(0);
        u16(0x5A21);
        u16(0);
        u16(0x20);
        out += name + '\0';
        offset += size;
    }
    u32(0);
    u16(static_cast<std::uint32_t>(firstBytes.size()));
    u16(static_cast<std::uint32_t>(firstBytes.size()));
    return out + firstBytes;
}

TEST_F(CabFileTest, MoreFilesOrBytesThanTheLimitsRefuseTheCabinetBeforeAnyWrite) {
    ASSERT_TRUE(os::files::createFolder(at(L"out")));
    // A file of a name in the cabinet keeps its bytes: the extraction never opened it.
    write(at(L"out\\f1.bin"), "mine");
    constexpr std::uint32_t Large = 200u << 20;
    static_assert(Large <= CabFile::MaximumFileSize &&
                  3 * std::uint64_t(Large) > CabFile::MaximumTotalSize);
    write(at(L"archive.cab"),
          declaringCabinet(
              {{"tiny.txt", 4}, {"f1.bin", Large}, {"f2.bin", Large}, {"f3.bin", Large}}, "tiny"));
    {
        CabFile cab(at(L"archive.cab"));
        EXPECT_FALSE(cab.extract(folder(L"out"), {}));
        EXPECT_EQ(tree(at(L"out")), Tree{L"f1.bin"});
        EXPECT_EQ(read(at(L"out\\f1.bin")), "mine");
        // The headers themselves are sound: the small file alone comes out.
        ASSERT_TRUE(cab.extract(folder(L"out"), {"tiny.txt"}));
        EXPECT_EQ(read(at(L"out\\tiny.txt")), "tiny");
    }
    // Empty files need no data: one more than the limit refuses them all, while any one of them
    // alone comes out.
    std::vector<std::pair<std::string, std::uint32_t>> empty;
    for (std::uint32_t index = 0; index <= CabFile::MaximumFiles; ++index)
        empty.emplace_back("e" + std::to_string(index), 0);
    write(at(L"archive.cab"), declaringCabinet(empty, ""));
    ASSERT_TRUE(os::files::createFolder(at(L"many")));
    CabFile cab(at(L"archive.cab"));
    EXPECT_FALSE(cab.extract(at(L"many"), {}));
    EXPECT_EQ(tree(at(L"many")), Tree{});
    ASSERT_TRUE(cab.extract(at(L"many"), {"e4096"}));
    EXPECT_EQ(tree(at(L"many")), Tree{L"e4096"});
}

TEST_F(CabFileTest, AnotherThreadIsRefused) {
    if (os::testing::modelFilePath(L"C:\\").empty())
        GTEST_SKIP() << "the assertion's behaviour is set in the registry model only";
    // The assertion only logs: no crash dump or box from a test.
    os::registry::Key key = nullptr;
    ASSERT_EQ(os::registry::createKey(os::registry::hiveKey(os::registry::Hive::LocalMachine),
                                      "Software\\Vextrel\\VextrelManager",
                                      os::registry::KeyAllAccess, false, key),
              0u);
    const char behaviour[] = "1";
    EXPECT_EQ(os::registry::setValue(key, "AssertBehaviour", 1, behaviour, sizeof behaviour), 0u);
    os::registry::closeKey(key);

    CabFile cab(cabinet("good.cab"));
    std::string thrown;
    std::thread other([&] {
        try {
            cab.extract(folder(L"out"), {});
        } catch (const CabFile::Exception& error) {
            thrown = error.what();
        }
    });
    other.join();
    EXPECT_EQ(thrown, "Every object must only be accessed by one and the same thread.");
}

} // namespace
} // namespace vx::tk::installer
