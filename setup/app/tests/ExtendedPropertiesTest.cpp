/*
 * Checks how a packed little-endian record becomes an InstallerExtendedProperties. fullRecord()
 * builds a complete record of 75 bytes, and each test alters single bytes, the size or the table
 * fields before readRecord() parses it. Presence bytes decide which fields are read, and the entry
 * table is found through a count and an offset that must stay within the record.
 */
#include "setup/app/payload/InstallerExtendedProperties.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vx::app::setupInstall {
namespace {

// Lowest byte first: 0xDEADBEEF is stored as EF BE AD DE. The caller must leave four bytes from
// the offset on, as nothing is checked here.
void putLe32(std::vector<std::uint8_t>& data, std::size_t offset, std::uint32_t value) {
    for (int index = 0; index < 4; ++index)
        data[offset + index] = static_cast<std::uint8_t>(value >> (8 * index));
}

// A version as the record stores it: low half, then high half.
void putVersion(std::vector<std::uint8_t>& data, std::size_t offset, sys::PackedVersion version) {
    putLe32(data, offset, static_cast<std::uint32_t>(version.value()));
    putLe32(data, offset + 4, static_cast<std::uint32_t>(version.value() >> 32));
}

// The fixed part takes 67 bytes: presence bytes at 0, 17 and 26, versions at 1, 9, 18, 27 and 51,
// the identifier at 35, the entry count at 59 and the table offset at 63. Two entries of 4 bytes
// follow, which makes 75.
std::vector<std::uint8_t> fullRecord() {
    std::vector<std::uint8_t> data(75, 0);
    data[0] = 1;
    putVersion(data, 1, sys::PackedVersion(1, 2, 3, 4));
    putVersion(data, 9, sys::PackedVersion(5, 6, 7, 8));
    data[17] = 1;
    putVersion(data, 18, sys::PackedVersion(8, 0, 644, 0));
    data[26] = 1;
    putVersion(data, 27, sys::PackedVersion(9, 1, 2, 3));
    for (int index = 0; index < 16; ++index)
        data[35 + index] = static_cast<std::uint8_t>(index + 1);
    putVersion(data, 51, sys::PackedVersion(8, 1, 700, 0));
    putLe32(data, 59, 2);
    putLe32(data, 63, 67);
    putLe32(data, 67, 0xDEADBEEF);
    putLe32(data, 71, 42);
    return data;
}

InstallerExtendedProperties readRecord(const std::vector<std::uint8_t>& data) {
    return InstallerExtendedProperties(data.data(), data.size());
}

TEST(InstallerExtendedProperties, ReadsEveryFieldAtItsOffset) {
    const InstallerExtendedProperties record = readRecord(fullRecord());
    ASSERT_TRUE(record.loaded);
    EXPECT_EQ(record.firstVersion, sys::PackedVersion(1, 2, 3, 4));
    EXPECT_EQ(record.secondVersion, sys::PackedVersion(5, 6, 7, 8));
    EXPECT_TRUE(record.coreVersionPresent);
    EXPECT_EQ(record.coreVersion, sys::PackedVersion(8, 0, 644, 0));
    EXPECT_TRUE(record.productVersionPresent);
    EXPECT_EQ(record.productVersion, sys::PackedVersion(9, 1, 2, 3));
    // The bytes appear in stored order. Read as a Windows GUID structure, the first group would
    // come out as 04030201.
    EXPECT_EQ(record.identifier, L"{01020304-0506-0708-090a-0b0c0d0e0f10}");
    EXPECT_EQ(record.laterBuildCoreVersion, sys::PackedVersion(8, 1, 700, 0));
    EXPECT_EQ(record.entries, (std::vector<std::uint32_t>{0xDEADBEEF, 42}));
}

TEST(InstallerExtendedProperties, PresenceBytesGateTheirFields) {
    std::vector<std::uint8_t> data = fullRecord();
    // The versions behind these bytes stay in the data, so the empty results show that the flags
    // decide. The byte at 26 governs the identifier as well.
    data[17] = 0;
    data[26] = 0;
    const InstallerExtendedProperties record = readRecord(data);
    EXPECT_TRUE(record.loaded);
    EXPECT_FALSE(record.coreVersionPresent);
    EXPECT_EQ(record.coreVersion, sys::PackedVersion());
    EXPECT_FALSE(record.productVersionPresent);
    EXPECT_EQ(record.productVersion, sys::PackedVersion());
    EXPECT_EQ(record.identifier, L"{00000000-0000-0000-0000-000000000000}");

    data = fullRecord();
    // With the first byte at 0 nothing is read, although the rest of the record is intact.
    data[0] = 0;
    const InstallerExtendedProperties absent = readRecord(data);
    EXPECT_FALSE(absent.loaded);
    EXPECT_EQ(absent.firstVersion, sys::PackedVersion());
    EXPECT_FALSE(absent.coreVersionPresent);
}

TEST(InstallerExtendedProperties, SizesAndEntryTablesAreCheckedAgainstTheRecord) {
    // The smallest record is the fixed part alone, with no entries. One byte less is refused.
    std::vector<std::uint8_t> minimal(67, 0);
    minimal[0] = 1;
    EXPECT_TRUE(readRecord(minimal).loaded);
    minimal.pop_back();
    EXPECT_FALSE(readRecord(minimal).loaded);
    EXPECT_FALSE(InstallerExtendedProperties(nullptr, 0).loaded);

    struct Case {
        std::size_t size;
        std::uint32_t count;
        std::uint32_t offset;
        bool loaded;
    };
    // Two entries at 67 end at 67 + 8 = 75, so 74 bytes are one too few. In 32 bits, 0xFFFFFFFC +
    // 8 would wrap to 4, and 0x40000001 entries of 4 bytes would also shrink to 4; both would then
    // seem to fit.
    const Case cases[] = {
        {75, 2, 67, true},
        {74, 2, 67, false},
        // Offsets and counts that would wrap a 32-bit sum.
        {75, 2, 0xFFFFFFFC, false},
        {75, 0x40000001, 67, false},
        {75, 0xFFFFFFFF, 0xFFFFFFFF, false},
        // The table may overlap the fixed fields: it only has to lie inside the record.
        {75, 1, 0, true},
    };
    for (const Case& item : cases) {
        std::vector<std::uint8_t> data = fullRecord();
        // Even the shorter size keeps the count and offset fields, which end before byte 67.
        data.resize(item.size);
        putLe32(data, 59, item.count);
        putLe32(data, 63, item.offset);
        const InstallerExtendedProperties record = readRecord(data);
        EXPECT_EQ(record.loaded, item.loaded)
            << item.size << " " << item.count << " " << item.offset;
        // The versions before the table stay even when the table fails.
        EXPECT_EQ(record.coreVersion, sys::PackedVersion(8, 0, 644, 0));
        // The table is taken whole or not at all, so a failed one leaves no partial entries.
        if (!item.loaded) {
            EXPECT_TRUE(record.entries.empty());
        }
    }
}

} // namespace
} // namespace vx::app::setupInstall
