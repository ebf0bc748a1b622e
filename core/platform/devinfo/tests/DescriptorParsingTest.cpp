/*
 * Checks the parsers of USB descriptor answers and the GUID helpers on bytes built in memory, so
 * no device is needed. Small builders make a well-formed answer or configuration, and the cases
 * then damage one property at a time. Damaged input is expected to give an empty text or an empty
 * map, not the part that could still be read. The name in a table row is printed when its
 * expectation fails.
 */
#include "core/platform/devinfo/DescriptorParsing.h"
#include "core/platform/devinfo/GuidFunctions.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace vx::sys::win32::device {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A request header (12 zero bytes) followed by the descriptor.
Bytes answer(const Bytes& descriptor) {
    Bytes bytes(descriptorRequestHeaderSize, 0);
    bytes.insert(bytes.end(), descriptor.begin(), descriptor.end());
    return bytes;
}

TEST(StringDescriptorText, IsReadOnlyWhenTheDescriptorFitsItsOwnLengthAndType) {
    struct Case {
        const char* name;
        Bytes descriptor;
        std::size_t returnedDelta; // added to the real size
        std::string expected;
    };
    // The plain row has length 8, which is 2 bytes of length and type plus 3 units of 2 bytes. The
    // unit 0x00E9 is expected as '?', and so is 0x0141 in the next row, although its low byte
    // alone would read as 'A'.
    const Case cases[] = {
        {"plain", {8, 3, 'V', 0, 'x', 0, 0xE9, 0}, 0, "Vx?"},
        {"unit above one byte", {4, 3, 'A', 1}, 0, "?"},
        {"empty text", {2, 3}, 0, ""},
        {"odd length", {7, 3, 'V', 0, 'x', 0, 'y'}, 0, ""},
        {"not a string", {4, 2, 'A', 0}, 0, ""},
        {"length below header", {0, 3}, 0, ""},
        {"shorter than its length", {8, 3, 'V', 0}, 0, ""},
        {"longer than its length", {4, 3, 'A', 0, 'B', 0}, 0, ""},
    };
    for (const auto& c : cases) {
        const Bytes bytes = answer(c.descriptor);
        EXPECT_EQ(stringDescriptorText(bytes.data(), bytes.size() + c.returnedDelta), c.expected)
            << c.name;
    }
    // One byte after the request header cannot hold both the length and the type of a descriptor.
    const Bytes header(descriptorRequestHeaderSize + 1, 0);
    EXPECT_EQ(stringDescriptorText(header.data(), header.size()), "");
    EXPECT_EQ(stringDescriptorText(nullptr, 40), "");
}

// A configuration descriptor of the given interfaces (number, alternate setting, string index),
// declaring `declared` interfaces.
Bytes configuration(std::uint8_t declared, const std::vector<std::array<std::uint8_t, 3>>& ifs) {
    // The total length in bytes 2 and 3 stays 0 until the interfaces have been appended.
    Bytes bytes{9, 2, 0, 0, declared, 1, 0, 0x80, 50};
    for (const auto& i : ifs) {
        // An interface takes 9 bytes and its endpoint 7, so interface k starts at offset 9 + 16 *
        // k. The tests that damage single bytes rely on this layout.
        bytes.insert(bytes.end(), {9, 4, i[0], i[1], 1, 0xFF, 0, 0, i[2]});
        bytes.insert(bytes.end(), {7, 5, 0x81, 2, 0, 2, 0});
    }
    // The total goes in low byte first. Two interfaces give 9 + 2 * 16 = 41, stored as 41 and 0.
    bytes[2] = static_cast<std::uint8_t>(bytes.size());
    bytes[3] = static_cast<std::uint8_t>(bytes.size() >> 8);
    return bytes;
}

TEST(InterfaceNamesOf, NamesInterfacesOfTheFirstSettingOnlyWhenAllDeclaredArePresent) {
    const auto read = [](std::uint8_t index) { return "name" + std::to_string(index); };
    using Names = std::map<std::uint32_t, std::string>;
    struct Case {
        const char* name;
        Bytes bytes;
        Names expected;
    };
    Bytes zeroLength = configuration(2, {{0, 0, 4}, {1, 0, 5}});
    // Offset 18 is the length byte of the first endpoint. A walk that steps by a length of 0 would
    // stay on the same descriptor forever.
    zeroLength[9 + 9] = 0;
    Bytes shortInterface = configuration(1, {{0, 0, 4}});
    // With a length of 3 the interface no longer covers its string index, which lies at offset 8
    // within it.
    shortInterface[9] = 3;
    Bytes pastEnd = configuration(2, {{0, 0, 4}, {1, 0, 5}});
    // Offset 25 is the length byte of the second interface, and 25 + 240 lies far beyond the 41
    // bytes. The first interface is intact, yet no name is expected.
    pastEnd[9 + 16] = 0xF0;
    Bytes shortHeader = configuration(1, {{0, 0, 4}});
    shortHeader[0] = 4;
    const Case cases[] = {
        {"two named, one unnamed",
         configuration(3, {{0, 0, 4}, {1, 0, 0}, {2, 0, 6}}),
         {{0, "name4"}, {2, "name6"}}},
        {"alternate settings are not counted",
         configuration(1, {{0, 0, 4}, {0, 1, 9}}),
         {{0, "name4"}}},
        {"more declared than present", configuration(3, {{0, 0, 4}, {1, 0, 5}}), {}},
        {"no interfaces", configuration(0, {}), {}},
        {"descriptor of length 0", zeroLength, {}},
        {"interface shorter than 9 bytes", shortInterface, {}},
        {"descriptor past the end", pastEnd, {}},
        {"configuration header shorter than 9", shortHeader, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(interfaceNamesOf(c.bytes.data(), c.bytes.size(), read), c.expected) << c.name;
    }
    // These bytes end in the middle of the two-byte total length.
    const Bytes truncated{9, 2, 40};
    EXPECT_TRUE(interfaceNamesOf(truncated.data(), truncated.size(), read).empty());
}

TEST(GuidFunctions, TextAndOrderAreThoseOfTheSystemsUuidFunctions) {
    const GUID hub = {0xF18A0E88, 0xC30C, 0x11D0, {0x88, 0x15, 0x00, 0xA0, 0xC9, 0x06, 0xBE, 0xD8}};
    EXPECT_EQ(guidText(hub), "F18A0E88-C30C-11D0-8815-00A0C906BED8");
    // Data1 compares as a number, not by its little-endian bytes.
    const GUID low = {0x000000FF, 0, 0, {}};
    // In memory on a little-endian machine low is FF 00 and high is 00 01, so a bytewise
    // comparison would put them the wrong way round.
    const GUID high = {0x00000100, 0, 0, {}};
    EXPECT_TRUE(GuidLess()(low, high));
    EXPECT_FALSE(GuidLess()(high, low));
    EXPECT_EQ(compareGuids(hub, hub), 0);
    GUID later = hub;
    // Only the last byte differs, 0xD8 against 0xD9, so the comparison has to reach the end of
    // Data4.
    later.Data4[7] = 0xD9;
    EXPECT_EQ(compareGuids(hub, later), -1);
}

} // namespace
} // namespace vx::sys::win32::device
