/*
 * Tests the reader of configuration files, which are a run of records with a tag, a length and a
 * payload. The helpers build such files in memory from good parts, and a test joins them in a
 * chosen order, damages one part or leaves it out, then parses the result into a
 * NazoConfigurationList. Three outcomes are told apart: configurations added with running numbers,
 * a file passed over without an error, and an exception. In both failing cases the list and its
 * numbering must stay as they were, since one list gathers the configurations of several files.
 */
#include "core/legacy/device/NazoConfiguration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

using namespace vx::nazo;

namespace ncf_reader_test {

using Bytes = std::vector<std::uint8_t>;

// One tag byte, the payload's length in four bytes with the highest first, then the payload. The
// length leaves out the five header bytes: record(1, {0, 1}) is 01 00 00 00 02 00 01.
Bytes record(std::uint8_t tag, const Bytes& payload) {
    const auto n = static_cast<std::uint32_t>(payload.size());
    Bytes bytes = {tag, static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                   static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// Puts the parts one after the other with nothing between them, as records follow each other in a
// file.
Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A configuration record: clocks in units of 5 kHz, patches {offset, value}.
Bytes configuration(std::initializer_list<std::uint16_t> clocks,
                    std::initializer_list<std::pair<std::uint32_t, std::uint8_t>> patches = {}) {
    // The clock count is the sixth byte, after five fixed ones, and each clock takes two bytes,
    // highest first. The count is a single byte, so a list longer than 255 would not be described
    // correctly.
    Bytes payload = {1, 0, 0, 0, 0, static_cast<std::uint8_t>(clocks.size())};
    for (const std::uint16_t clock : clocks)
        payload.insert(payload.end(),
                       {static_cast<std::uint8_t>(clock >> 8), static_cast<std::uint8_t>(clock)});
    // The patch count again follows five bytes; each patch is a four-byte offset and one value
    // byte, five bytes in all.
    payload.insert(payload.end(), {0, 9, 9, 9, 9, static_cast<std::uint8_t>(patches.size())});
    for (const auto& [offset, value] : patches)
        payload.insert(payload.end(), {static_cast<std::uint8_t>(offset >> 24),
                                       static_cast<std::uint8_t>(offset >> 16),
                                       static_cast<std::uint8_t>(offset >> 8),
                                       static_cast<std::uint8_t>(offset), value});
    // Bytes after the last patch, so each configuration built here also shows that the parser
    // accepts a payload that goes on past its lists.
    payload.insert(payload.end(), {7, 1, 2, 3, 4});
    return record(17, payload);
}

const Bytes version1 = record(1, {0, 1});
// 0x0342 is the lowest value the tests see accepted; 0x0341 is refused below.
const Bytes compatible = record(5, {0, 0, 0x03, 0x42});
// A count byte, then that many two-byte numbers, highest byte first: 0x0110 and 0x0120. The
// revision list has the same form.
const Bytes products = record(3, {2, 0x01, 0x10, 0x01, 0x20});
const Bytes revisionList = record(6, {1, 0x00, 0x03});
const Bytes bitStream = record(16, {0xA0, 0xA1, 0xA2, 0xA3});
// The records without which a file is refused.
const Bytes checked = join({version1, compatible});

// Works on its own copy of the list, so the caller's stays untouched and a test can go on from the
// returned one. An exception from the parser passes through.
NazoConfigurationList parsed(const Bytes& file, NazoConfigurationList list = {}) {
    parseConfigurationData(list, file.data(), file.size());
    return list;
}

} // namespace ncf_reader_test

using namespace ncf_reader_test;

TEST(NcfReader, ReadsConfigurationsWithTheFilesListsTextsAndBitStream) {
    // The lists and texts come before the configurations and the bit stream after them, yet both
    // configurations must end up with all they need. The last record has an unknown tag and is
    // passed over.
    const Bytes file = join({version1, record(2, {'2', '0', '0', '9'}), products, revisionList,
                             record(4, {'X', 'C', '3'}), compatible, configuration({0x3A0F}),
                             configuration({13000, 21600}), bitStream, record(99, {1, 2})});
    const NazoConfigurationList list = parsed(file);
    ASSERT_EQ(list.configurations.size(), 2u);
    const NazoConfiguration& first = list.configurations[0];
    // 0x3A0F is 14863, and 14863 * 5 kHz = 74315 kHz.
    EXPECT_EQ(first.clocks, std::vector<std::uint32_t>{74315});
    EXPECT_EQ(first.productIds, (std::vector<std::uint16_t>{0x110, 0x120}));
    EXPECT_EQ(first.revisions, std::vector<std::uint16_t>{3});
    EXPECT_EQ(first.texts.at("FileDateTime"), "2009");
    EXPECT_EQ(first.texts.at("FPGAType"), "XC3");
    ASSERT_TRUE(first.bitStream) << "a configuration read before the bit stream gets it";
    EXPECT_EQ(*first.bitStream, (Bytes{0xA0, 0xA1, 0xA2, 0xA3}));
    const NazoConfiguration& second = list.configurations[1];
    EXPECT_EQ(second.values.count("VideoClock"), 2u);
    // 13000 * 5 = 65000. Each clock is also entered as a value of its own under the same key,
    // hence the count of 2.
    EXPECT_EQ(second.values.find("VideoClock")->second, 65000);
    EXPECT_EQ(first.index, 0);
    EXPECT_EQ(second.index, 1);
    EXPECT_EQ(list.nextIndex, 2);
}

TEST(NcfReader, InvalidFilesGiveNothingAndTakeNoNumbers) {
    struct Case {
        const char* name;
        Bytes file;
    };
    // Each file has one thing wrong and the parser returns without throwing. The last two hold a
    // configuration ahead of the fault, which must be dropped with the rest of the file.
    const std::vector<Case> cases = {
        {"version 2", join({record(1, {0, 2}), compatible, configuration({100})})},
        {"compatibility 0x341",
         join({version1, record(5, {0, 0, 0x03, 0x41}), configuration({100})})},
        {"compatibility after a configuration",
         join({version1, configuration({100}), record(5, {0, 0, 0x0F, 0xFF})})},
        {"length beyond the file", join({checked, configuration({100}), Bytes{17, 0x7F, 0, 0, 0}})},
    };
    for (const Case& c : cases) {
        // Begins with one good configuration, so a refused file that cleared the list would be
        // noticed as well.
        NazoConfigurationList list = parsed(join({checked, configuration({200})}));
        list = parsed(c.file, list);
        EXPECT_EQ(list.configurations.size(), 1u) << c.name;
        list = parsed(join({checked, configuration({300})}), list);
        ASSERT_EQ(list.configurations.size(), 2u) << c.name;
        // The next good file gets number 1, directly after 0: the refused file used up none.
        EXPECT_EQ(list.configurations[1].index, 1) << c.name;
        // 300 * 5 = 1500, so number 1 is the configuration of the later file and not one left from
        // the refused one.
        EXPECT_EQ(findConfiguration(list, 1)->clocks[0], 1500u) << c.name;
    }
    EXPECT_EQ(parsed(join({version1, record(5, {0, 0, 0x03, 0x42}), configuration({1})}))
                  .configurations.size(),
              1u)
        << "0x342 passes";
}

TEST(NcfReader, MalformedRecordsThrowAndLeaveTheListAlone) {
    // Announces nine payload bytes and has one.
    const Bytes shortPayload = join({version1, Bytes{2, 0, 0, 0, 9, 'a'}});
    Bytes shortBitStream = join({version1, Bytes{16, 0, 0, 0, 9, 1, 2}});
    // The count says five numbers, but the payload has room for one.
    const Bytes countPastPayload = join({version1, record(3, {5, 0, 1})});
    // By the layout in configuration(), the sixth byte is the clock count: three clocks are
    // promised and two bytes, enough for one, follow.
    const Bytes patchPastPayload = join({version1, record(17, {0, 0, 0, 0, 0, 3, 0, 0})});
    NazoConfigurationList list = parsed(join({checked, configuration({1})}));
    for (const Bytes* file : {&shortPayload, &countPastPayload, &patchPastPayload}) {
        EXPECT_THROW(parseConfigurationData(list, file->data(), file->size()), std::runtime_error);
    }
    // Written out with try and catch because the text of the message is checked too, and
    // EXPECT_THROW looks at the type alone.
    try {
        parseConfigurationData(list, shortBitStream.data(), shortBitStream.size());
        ADD_FAILURE() << "a short bit stream must throw";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Failed to read in the bit stream");
    }
    // After four failed reads the list still has its one entry, and the next number is still 1.
    EXPECT_EQ(list.configurations.size(), 1u);
    EXPECT_EQ(list.nextIndex, 1);
}

TEST(NcfReader, FilesWithoutTheirChecksCutShortOrBeyondTheLimitsAreRefused) {
    Bytes manyRecords = checked;
    // Empty records of an unknown tag, harmless one by one. Together with the two in checked they
    // exceed the permitted number by two.
    for (std::size_t i = 0; i < MaxConfigurationRecords; ++i)
        manyRecords.insert(manyRecords.end(), {99, 0, 0, 0, 0});
    // Unlike the invalid files above, these must throw. In the last case the bit stream's payload
    // alone is as large as a file may be, so the headers and other records push the file past the
    // limit.
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"no version record", join({compatible, configuration({100}), bitStream})},
        {"no compatibility record", join({version1, configuration({100}), bitStream})},
        {"cut inside a record header", join({checked, configuration({100}), Bytes{16, 0, 0}})},
        {"too many records", manyRecords},
        {"too large",
         join({checked, configuration({100}), record(16, Bytes(MaxConfigurationFileBytes, 1))})},
    };
    for (const auto& c : cases) {
        NazoConfigurationList list;
        EXPECT_THROW(parseConfigurationData(list, c.file.data(), c.file.size()), std::runtime_error)
            << c.name;
        // Some of these files hold a good configuration before the fault; none of it may reach the
        // list.
        EXPECT_TRUE(list.configurations.empty()) << c.name;
        EXPECT_EQ(list.nextIndex, 0) << c.name;
    }
}

TEST(NcfReader, PatchesGoIntoACopyAndMustLieInsideTheBitStream) {
    // The bit stream has four bytes, so offset 1 lies inside it and offset 9 outside. Both files
    // parse; the bad offset is noticed when the patches are applied.
    const NazoConfigurationList list = parsed(join(
        {checked, configuration({1}, {{1, 0x55}}), configuration({2}, {{9, 0x66}}), bitStream}));
    const BitStream patched = patchedBitStream(list.configurations[0]);
    EXPECT_EQ(patched, (Bytes{0xA0, 0x55, 0xA2, 0xA3}));
    // The stream is shared between the configurations of a file, so patching it in place would
    // change what the others load.
    EXPECT_EQ((*list.configurations[0].bitStream)[1], 0xA1) << "the shared stream is unchanged";
    EXPECT_THROW(patchedBitStream(list.configurations[1]), std::runtime_error);
    // A configuration without a bit stream has nothing to patch and is refused with an exception
    // as well.
    NazoConfiguration none;
    EXPECT_THROW(patchedBitStream(none), std::runtime_error);
}

TEST(NcfReader, FolderReadSkipsBadFilesAndKeepsTheCurrentDirectory) {
    namespace fs = std::filesystem;
    // The seed and a stack address go into the name to keep test runs that overlap out of each
    // other's folder.
    const fs::path folder =
        fs::temp_directory_path() /
        ("vx-ncf-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
         std::to_string(reinterpret_cast<std::uintptr_t>(&folder)));
    fs::create_directories(folder);
    const auto put = [&](const char* name, const Bytes& bytes) {
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    };
    // a.ncf and c.ncf are good, b.NCF is cut short and d.txt has another extension. The read has
    // to go on past the bad file to reach c.ncf.
    put("a.ncf", join({checked, configuration({1}), configuration({2})}));
    put("b.NCF", join({version1, Bytes{2, 0, 0, 0, 9, 'a'}}));
    put("c.ncf", join({checked, configuration({3})}));
    put("d.txt", join({version1, configuration({4})}));
    const fs::path before = fs::current_path();

    NazoConfigurationReader reader;
    NazoConfigurationList list;
    reader.buildConfigurations(list, folder.string());
    EXPECT_EQ(fs::current_path(), before);
    ASSERT_EQ(list.configurations.size(), 3u);
    // a.ncf supplies numbers 0 and 1 and c.ncf number 2, with 3 * 5 = 15 as its clock. This holds
    // as long as the files are read in the order of their names.
    EXPECT_EQ(list.configurations[2].index, 2) << "the second file continues the numbering";
    EXPECT_EQ(list.configurations[2].clocks[0], 15u);

    // Calling again on a filled list adds nothing; otherwise there would be six entries.
    reader.buildConfigurations(list, folder.string());
    EXPECT_EQ(list.configurations.size(), 3u) << "a built list is kept";
    // Read by itself, a file that cannot be opened is an error for the caller, whereas the folder
    // read above skips a bad file and goes on.
    EXPECT_THROW(reader.readConfigurationFile(list, (folder / "missing.ncf").string()),
                 std::runtime_error);
    fs::remove_all(folder);
}
