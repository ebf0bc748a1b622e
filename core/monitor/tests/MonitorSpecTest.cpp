/*
 * Checks when a monitor identity is valid and which texts are built from it. A spec adds the
 * manufacture date and serial number to an identity and joins both into an ID text, which stays
 * empty if the identity is invalid.
 */
#include "core/monitor/timing/MonitorSpec.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vx::sys {
namespace {

// "ABC": letter codes 1, 2, 3.
constexpr std::uint16_t abc = (1 << 10) | (2 << 5) | 3;

TEST(MonitorSpec, IdentityTextsOfAValidMonitor) {
    const MonitorIdentity identity(abc, 0x12AF, "Panel", {"Panel"});
    EXPECT_TRUE(identity.isValid());
    EXPECT_EQ(identity.manufacturerText(), "ABC");
    EXPECT_EQ(identity.productText(), "ABC12AF");
    EXPECT_EQ(identity.displayText(), "ABC12AF (Panel)");
    std::ostringstream stream;
    stream << identity;
    EXPECT_EQ(stream.str(), "ABC12AF (Panel)");
    EXPECT_EQ(MonitorIdentity(abc, 0x0001, "", {}).productText(), "ABC0001");
}

// The correction needs both numbers to match: either the maker 8944 or the product 9846 alone
// leaves the code unchanged.
TEST(MonitorSpec, OneProductCodeOfOneMakerIsReadAsItsNeighbour) {
    EXPECT_EQ(MonitorIdentity(8944, 9846, "", {}).product, 9845);
    EXPECT_EQ(MonitorIdentity(abc, 9846, "", {}).product, 9846);
    EXPECT_EQ(MonitorIdentity(8944, 9847, "", {}).product, 9847);
}

TEST(MonitorSpec, InvalidIdentitiesHaveNoTexts) {
    // Each entry breaks one limit: a name over 13 characters, more than four extra texts, an extra
    // text over 13, or a letter code of 0.
    const MonitorIdentity invalid[] = {
        MonitorIdentity(abc, 1, "fourteen chars", {}),
        MonitorIdentity(abc, 1, "", {"a", "b", "c", "d", "e"}),
        MonitorIdentity(abc, 1, "", {"thirteen char", "fourteen chars"}),
        MonitorIdentity((1 << 10) | 3, 1, "", {}),
        MonitorIdentity(0, 1, "", {}),
    };
    for (const MonitorIdentity& identity : invalid) {
        EXPECT_FALSE(identity.isValid()) << identity.name;
        EXPECT_EQ(identity.productText(), "");
        EXPECT_EQ(identity.displayText(), "Invalid MonitorType");
        EXPECT_EQ(identity.manufacturerText().size(), 3u);
        const MonitorSpec spec(identity, 2015, 1, 1, "");
        EXPECT_EQ(spec.serialPart(), "");
        EXPECT_EQ(spec.idText(), "");
    }
    EXPECT_TRUE(MonitorIdentity(abc, 1, "thirteen char", {"a", "b", "c", "d"}).isValid());
    // Letter codes are offsets from '@', so 1 is 'A' and a zero code still yields three
    // characters.
    EXPECT_EQ(MonitorIdentity(0, 1, "", {}).manufacturerText(), "@@@");
}

TEST(MonitorSpec, SerialPartIsTheTextOrDateAndNumber) {
    const MonitorIdentity identity(abc, 0x12AF, "Panel", {});
    // Week 0 is left out of the date, and the number is padded to eight hex digits. A serial text
    // replaces both.
    EXPECT_EQ(MonitorSpec(identity, 2015, 0, 0x1E240, "").serialPart(), "2015.0001E240");
    EXPECT_EQ(MonitorSpec(identity, 2015, 23, 0x1E240, "").serialPart(), "2015.23.0001E240");
    EXPECT_EQ(MonitorSpec(identity, 2015, 23, 0x1E240, "SN42").serialPart(), "SN42");
    EXPECT_EQ(MonitorSpec(identity, 2015, 23, 0x1E240, "SN42").idText(), "ABC12AF-SN42");
}

TEST(MonitorSpec, MonitorTextsBecomeSafeNames) {
    EXPECT_EQ(monitorTextForName("a\\b/c:d*e?f\"g<h>i"), "a#b#c#d#e#f#g#h#i");
    // Replacement works byte by byte, so the two-byte UTF-8 character C3 A9 becomes two marks.
    EXPECT_EQ(monitorTextForName(std::string("x\x01\x7F\xC3\xA9 ok", 8)), "x#### ok");
    EXPECT_EQ(monitorTextForName("Plain Name_1.2"), "Plain Name_1.2");
}

} // namespace
} // namespace vx::sys
