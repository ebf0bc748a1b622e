/*
 * Checks the DisplayMode value type: reading it from text, writing it back, ordering, merging and
 * rotating. parse() accepts either a known name or numbers in the form that toString() writes,
 * with depth and refresh optional. Sorting, merging and isIn() compare all four fields, so two
 * modes that differ in refresh alone are different modes.
 */
#include "core/monitor/modes/DisplayMode.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vx::sys {
namespace {

TEST(DisplayMode, ParsesNamesAndNumberTexts) {
    struct Case {
        const char* text;
        bool accepted;
        DisplayMode mode;
    };
    // Four distinct nonzero values show whether a refused text has changed any field of the
    // target.
    const DisplayMode untouched{1, 2, 3, 4};
    // Names match by exact spelling, hence "sxga" but not "Sxga". Numbers follow scanf habits:
    // blanks and a sign may precede a number, a blank before the "x" stops the scan, and text
    // after the last number is ignored. Width and height are both required. A number too large is
    // held at 2147483647.
    const Case cases[] = {
        {"SXGA+", true, {1400, 1050, 0, 0}},
        {"sxga", true, {1280, 1024, 0, 0}},
        {"Sxga", false, untouched},
        {"lores", true, {0, 0, 0, 0}},
        {"hires", true, {9999, 9999, 0, 0}},
        {"1080i", true, {1920, 1080, 0, 0}},
        {"qxga", true, {2048, 1536, 0, 0}},
        {"1280x1024", true, {1280, 1024, 0, 0}},
        {"1280x1024x32@60", true, {1280, 1024, 32, 60}},
        // The scan stops at "@" where it expects the second "x".
        {"1280x1024@60", true, {1280, 1024, 0, 0}},
        {"800x600x16", true, {800, 600, 16, 0}},
        {"800", false, untouched},
        {"", false, untouched},
        {" 800x 600", true, {800, 600, 0, 0}},
        {"800 x600", false, untouched},
        {"-5x+7", true, {-5, 7, 0, 0}},
        {"1024x768x0@60", true, {1024, 768, 0, 60}},
        {"1024x768x24@60junk", true, {1024, 768, 24, 60}},
        {"99999999999x1", true, {2147483647, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        // Each row starts from nonzero fields, so a 0 in the result was written by parse():
        // "800x600x16" resets refresh from 4 to 0.
        DisplayMode mode = untouched;
        EXPECT_EQ(DisplayMode::parse(c.text, mode), c.accepted) << c.text;
        EXPECT_EQ(mode, c.mode) << c.text;
    }
}

TEST(DisplayMode, WritesTheFourFieldsAndListsWithSpaces) {
    const DisplayMode mode{1920, 1080, 32, 60};
    EXPECT_EQ(DisplayMode::toString(mode), "1920x1080x32@60");
    std::ostringstream stream;
    stream << mode;
    EXPECT_EQ(stream.str(), "1920x1080x32@60");
    EXPECT_EQ(DisplayModeList::toString({}), "");
    // One space separates the modes, with none at the end. Zero and negative fields are written as
    // they are.
    EXPECT_EQ(DisplayModeList::toString({{800, 600, 0, 0}, {-1, 2, 3, 4}}), "800x600x0@0 -1x2x3@4");
}

TEST(DisplayMode, SortsByWidthHeightDepthRefreshAndDropsDuplicates) {
    DisplayModes modes = {
        {1024, 768, 32, 60}, {1024, 768, 16, 75}, {800, 600, 32, 60}, {1024, 768, 16, 75}};
    DisplayModeList::sortUnique(modes);
    // Depth ranks before refresh, so 1024x768x16@75 comes ahead of 1024x768x32@60.
    const DisplayModes expected = {{800, 600, 32, 60}, {1024, 768, 16, 75}, {1024, 768, 32, 60}};
    EXPECT_EQ(modes, expected);

    // The mode present in both lists appears once, and the smaller mode moves to the front
    // although it came from the second list.
    const DisplayModes merged =
        DisplayModeList::merged({{1024, 768, 16, 75}}, {{640, 480, 0, 0}, {1024, 768, 16, 75}});
    const DisplayModes mergedExpected = {{640, 480, 0, 0}, {1024, 768, 16, 75}};
    EXPECT_EQ(merged, mergedExpected);
    EXPECT_TRUE(DisplayMode::isIn({640, 480, 0, 0}, merged));
    EXPECT_FALSE(DisplayMode::isIn({640, 480, 0, 60}, merged));
}

TEST(DisplayMode, RotationSwapsSidesForQuarterTurnsAndDiagonalFlips) {
    // Indexed by the numeric value of the rotation, so reordering that enumeration would break the
    // table. Values 1, 3, 6 and 7 exchange width and height.
    const bool swaps[] = {false, true, false, true, false, false, true, true, false};
    for (std::int32_t rotation = 0; rotation < 9; ++rotation) {
        DisplayMode mode{1920, 1080, 32, 60};
        // Rotation works in place and leaves depth and refresh alone.
        DisplayMode::rotate(mode, static_cast<geometry::Rotation>(rotation));
        const DisplayMode expected =
            swaps[rotation] ? DisplayMode{1080, 1920, 32, 60} : DisplayMode{1920, 1080, 32, 60};
        EXPECT_EQ(mode, expected) << rotation;
    }
}

} // namespace
} // namespace vx::sys
