/*
 * Checks the table of capability tags and the reading of a capability descriptor into a
 * NazoCapabilities. Each descriptor is built as bytes and applied to a fresh set of defaults, so a
 * field that still has its default shows that its entry was refused or not reached.
 */
#include "core/legacy/device/NazoCapabilities.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vx::nazo;

namespace capabilities_test {

// Puts the version byte 1 and two zero bytes before the entries. An entry is a tag of two bytes,
// low byte first, then a length byte and the value: 00 05 is tag 0x0500 = 1280.
std::vector<std::uint8_t> descriptor(std::initializer_list<std::vector<std::uint8_t>> entries) {
    std::vector<std::uint8_t> bytes = {1, 0, 0};
    for (const auto& entry : entries)
        bytes.insert(bytes.end(), entry.begin(), entry.end());
    return bytes;
}

} // namespace capabilities_test

using namespace capabilities_test;

TEST(Capabilities, TableHoldsEveryTagWithItsSizeAndRange) {
    const auto& table = capabilityTable();
    EXPECT_EQ(table.size(), 30u);
    EXPECT_STREQ(table.at(1280).name, "ModeRegisterSize");
    EXPECT_EQ(table.at(1280).minimum, 11);
    EXPECT_EQ(table.at(512).maximum, 4096000);
    EXPECT_EQ(table.at(1024).minimum, -2147483647);
    const NazoCapabilities defaults;
    EXPECT_EQ(defaults.videoRamEnd, 0x200000);
    EXPECT_EQ(defaults.refreshLimit, 120);
}

TEST(Capabilities, DescriptorStoresKnownEntriesInRangeAndSkipsTheRest) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::uint8_t modeRegisterSize;
        std::int32_t maxWidth;
    };
    // Values are low byte first as well, so 00 0A 00 00 is 2560. An entry of unknown tag, wrong
    // length or value out of range is passed over by its length byte and the next one is still
    // read; a value that runs past the end stops the reading but keeps what was stored before.
    const std::vector<Case> cases = {
        {"in range", descriptor({{0x00, 0x05, 1, 12}, {0x01, 0x02, 4, 0x00, 0x0A, 0, 0}}), 12,
         2560},
        {"above the maximum", descriptor({{0x00, 0x05, 1, 17}}), 11, 1152},
        {"wrong length", descriptor({{0x00, 0x05, 2, 12, 0}, {0x01, 0x02, 4, 0x00, 0x04, 0, 0}}),
         11, 1024},
        {"unknown tag", descriptor({{0x99, 0x09, 1, 1}, {0x00, 0x05, 1, 13}}), 13, 1152},
        {"value past the end stops", descriptor({{0x00, 0x05, 1, 14}, {0x01, 0x02, 4, 0x00, 0x04}}),
         14, 1152},
        {"negative four-byte value", descriptor({{0x01, 0x02, 4, 0xFF, 0xFF, 0xFF, 0xFF}}), 11,
         1152},
    };
    for (const Case& c : cases) {
        NazoCapabilities capabilities;
        // A refused entry is no failure: the result is true as long as the header is accepted.
        EXPECT_TRUE(applyCapabilityDescriptor(capabilities, c.bytes.data(), c.bytes.size()))
            << c.name;
        EXPECT_EQ(capabilities.modeRegisterSize, c.modeRegisterSize) << c.name;
        EXPECT_EQ(capabilities.maxWidth, c.maxWidth) << c.name;
    }
}

TEST(Capabilities, DescriptorOfAnotherVersionOrTooShortIsNotRead) {
    NazoCapabilities capabilities;
    const std::vector<std::uint8_t> version2 = {2, 0, 0, 0x00, 0x05, 1, 12};
    EXPECT_FALSE(applyCapabilityDescriptor(capabilities, version2.data(), version2.size()));
    const std::vector<std::uint8_t> shortOne = {1, 0};
    EXPECT_FALSE(applyCapabilityDescriptor(capabilities, shortOne.data(), shortOne.size()));
    EXPECT_FALSE(applyCapabilityDescriptor(capabilities, nullptr, 0));
    EXPECT_EQ(capabilities.modeRegisterSize, 11);
}
