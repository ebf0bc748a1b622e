/*
 * Pins down how a four-part version is read from text, packed into 64 bits, ordered and printed,
 * and how a day-first date is read and repaired. Two of the tests run a table through one loop,
 * each row giving a text and its expected outcome, including texts that must be refused.
 */
#include "setup/support/win32/Date.h"
#include "setup/support/win32/PackedVersion.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vx::sys {
namespace {

// Each part must fit sixteen bits, so 70000 is refused, and so is 4294967296, which is 2^32 and
// would wrap to 0 in a 32-bit number. For major 7 a minor of 90 or more loses 80: 7.95 becomes
// 7.15, while 7.89 and 6.95 stay as written.
TEST(PackedVersion, ParsesDottedAndResourceFormsWithinSixteenBitParts) {
    const struct {
        const wchar_t* text;
        bool parses;
        PackedVersion expected;
    } cases[] = {
        {L"8.0.644.0", true, PackedVersion(8, 0, 644, 0)},
        {L"8, 0, 644, 0", true, PackedVersion(8, 0, 644, 0)},
        {L"1.2.3.4 beta", true, PackedVersion(1, 2, 3, 4)},
        {L"65535.65535.65535.65535", true, PackedVersion(~0ull)},
        {L"8.0.644", false, {}},
        {L"8.0.70000.0", false, {}},
        {L"8.0.4294967296.0", false, {}},
        {L"8.-1.0.0", false, {}},
        {L"", false, {}},
        {L"a.b.c.d", false, {}},
        // The old products wrote 7.10 and later as 7.90 and later.
        {L"7.90.0.0", true, PackedVersion(7, 10, 0, 0)},
        {L"7.95.1.2", true, PackedVersion(7, 15, 1, 2)},
        {L"7.89.0.0", true, PackedVersion(7, 89, 0, 0)},
        {L"6.95.0.0", true, PackedVersion(6, 95, 0, 0)},
    };
    for (const auto& c : cases) {
        // The start value shows that a failed parse leaves the output untouched.
        PackedVersion version(0x1234);
        EXPECT_EQ(parseVersionQuad(c.text, version), c.parses) << std::wstring(c.text).size();
        EXPECT_EQ(version, c.parses ? c.expected : PackedVersion(0x1234));
    }
}

TEST(PackedVersion, ComparesAsOneNumberAndWritesItsText) {
    const PackedVersion version(8, 0, 644, 0);
    // Sixteen bits a part, major on top: 8 is 0x0008 and 644 is 0x0284.
    EXPECT_EQ(version.value(), 0x0008000002840000ull);
    EXPECT_EQ(version.text(), L"8.0.644.0");
    EXPECT_LT(PackedVersion(1, 2, 3, 4), PackedVersion(1, 2, 4, 0));
    EXPECT_LT(PackedVersion(1, 65535, 65535, 65535), PackedVersion(2, 0, 0, 0));
    // Only the low sixteen bits of a part are kept: 0x10008 becomes 8 and 0x10000 becomes 0.
    EXPECT_EQ(PackedVersion(0x10008, 0x10000, 0, 0), PackedVersion(8, 0, 0, 0));
    std::ostringstream stream;
    stream << version;
    EXPECT_EQ(stream.str(), "8.0.644.0");
}

// Files and drivers hand the version out as two 32-bit halves, major and minor in the first.
TEST(PackedVersion, HalvesPutMajorAndMinorInTheFirst) {
    const PackedVersion version = PackedVersion::fromHalves(0x00070005, 0x00010002);
    EXPECT_EQ(version, PackedVersion(7, 5, 1, 2));
    EXPECT_EQ(version.major(), 7);
    EXPECT_EQ(version.minor(), 5);
    EXPECT_EQ(version.build(), 1);
    EXPECT_EQ(version.revision(), 2);
}

// Years count from 1900, so 2015 is 115. In 2015-12-25 the day 2015 becomes 1 and the year is 25 -
// 1900 = -1875. In 31/13/2016 the month falls back to January, where day 31 is valid and stays.
TEST(Date, ReadsDayMonthYearAndRepairsImpossibleFields) {
    const struct {
        const wchar_t* text;
        int day;
        int monthIndex;
        int year;
    } cases[] = {
        {L"25/12/2015", 25, 11, 115},
        {L"05.03.2016", 5, 2, 116},
        {L"//25--12..2015//", 25, 11, 115},
        // Day first: a year-first text has a day the check sets to 1.
        {L"2015-12-25", 1, 11, -1875},
        {L"31/02/2016", 1, 1, 116},
        {L"29/02/2015", 29, 1, 115},
        {L"31/04/2016", 1, 3, 116},
        {L"31/13/2016", 31, 0, 116},
        {L"12/2016", 1, 0, 0},
        {L"", 1, 0, 0},
        {L"1/2/3/4", 1, 0, 0},
        {L"x/12/2015", 1, 0, 0},
        {L"25/12/2015x", 1, 0, 0},
    };
    for (const auto& c : cases) {
        const Date date(c.text);
        EXPECT_EQ(date.tm_mday, c.day) << std::wstring(c.text).size();
        EXPECT_EQ(date.tm_mon, c.monthIndex);
        EXPECT_EQ(date.tm_year, c.year);
        EXPECT_EQ(date.tm_hour + date.tm_min + date.tm_sec + date.tm_wday + date.tm_yday, 0);
    }
}

} // namespace
} // namespace vx::sys
