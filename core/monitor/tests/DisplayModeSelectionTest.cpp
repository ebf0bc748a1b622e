/*
 * Checks how one display mode is picked from a list. filterModes() keeps the modes whose size fits
 * a reference under a policy and sorts them; selectDisplayMode() settles on one mode, relaxing the
 * wanted depth, refresh or size when nothing matches. An empty list leaves nothing to relax to, so
 * it is reported and thrown as an error. IsInListPredicate is the plain counterpart, an exact
 * membership test without wildcards.
 */
#include "core/monitor/modes/DisplayModeSelection.h"
#include "core/monitor/modes/DisplayModePredicate.h"

#include "core/sys/assert/AssertRecorder.h"
#include "core/sys/errors/Exceptions.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

namespace vx::sys {
namespace {

// Shared by the selection cases, in ascending order: one mode of the small size and two of the
// large one that differ in refresh.
const DisplayModes threeModes = {{1024, 768, 32, 60}, {1280, 1024, 32, 60}, {1280, 1024, 32, 75}};

TEST(DisplayModeSelection, DefaultListHasNineteenDistinctModesInItsOrder) {
    const DisplayModes modes = defaultDisplayModes();
    ASSERT_EQ(modes.size(), 19u);
    EXPECT_EQ(modes.front(), (DisplayMode{640, 480, 16, 60}));
    EXPECT_EQ(modes[11], (DisplayMode{768, 576, 16, 50}));
    EXPECT_EQ(modes.back(), (DisplayMode{1920, 1080, 16, 60}));
    // The check works on a copy because sortUnique() reorders its argument; a size still at 19
    // proves that no mode was dropped as a duplicate.
    DisplayModes unique = modes;
    DisplayModeList::sortUnique(unique);
    EXPECT_EQ(unique.size(), 19u);
}

TEST(DisplayModeSelection, FiltersByDepthRefreshAndPolicy) {
    // Deliberately unsorted, while the expected lists are sorted. The 8-bit mode appears in no
    // result, not even for AtMost 1024x768 at 60 Hz with depth 0, where its size and rate would
    // fit.
    const DisplayModes list = {{1920, 1080, 32, 60}, {800, 600, 32, 60}, {1024, 768, 16, 60},
                               {1280, 600, 32, 60},  {640, 480, 8, 60},  {1024, 768, 32, 75}};
    struct Case {
        // A depth or refresh of 0 matches more than one value; a nonzero one must match exactly,
        // so depth 24 finds nothing here.
        DisplayMode reference;
        std::int32_t policy;
        DisplayModes expected;
    };
    // Crossing keeps sizes that are larger on one side and smaller on the other, such as 1280x600
    // against 1024x768, as well as the same size. Policy 0x13 gives the SameSize result and 7 the
    // AtLeast result.
    const Case cases[] = {
        {{1024, 768, 0, 0},
         AtLeast,
         {{1024, 768, 16, 60}, {1024, 768, 32, 75}, {1920, 1080, 32, 60}}},
        {{1024, 768, 32, 0}, AtLeast, {{1024, 768, 32, 75}, {1920, 1080, 32, 60}}},
        {{1024, 768, 0, 60}, AtMost, {{800, 600, 32, 60}, {1024, 768, 16, 60}}},
        {{1024, 768, 0, 0}, SameSize, {{1024, 768, 16, 60}, {1024, 768, 32, 75}}},
        {{1024, 768, 0, 60}, Crossing, {{1024, 768, 16, 60}, {1280, 600, 32, 60}}},
        {{1024, 768, 0, 0}, 0x13, {{1024, 768, 16, 60}, {1024, 768, 32, 75}}}, // high bits ignored
        {{1024, 768, 0, 0}, 7, {{1024, 768, 16, 60}, {1024, 768, 32, 75}, {1920, 1080, 32, 60}}},
        {{1024, 768, 24, 0}, AtLeast, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(filterModes(list, c.reference, c.policy), c.expected)
            << DisplayMode::toString(c.reference) << " policy " << c.policy;
}

TEST(DisplayModeSelection, SelectsTheBestModeForTheWantedOne) {
    struct Case {
        DisplayModes list;
        // The wanted depth and refresh are wishes rather than conditions: 1024x768x16@75 under
        // AtMost yields 1024x768x32@60, the one mode that is small enough.
        DisplayMode wanted;
        std::int32_t policy;
        // An all-zero bound removes nothing.
        DisplayMode lowerBound;
        DisplayMode expected;
    };
    // In the first row, AtLeast 1100x800 drops 1024x768 and leaves 1280x1024 at 60 and 75 Hz.
    // Refresh 0 states no preference, so the later of the two is taken.
    const Case cases[] = {
        // Two of the target size: the last, the highest refresh.
        {threeModes, {1100, 800, 32, 0}, AtLeast, {}, {1280, 1024, 32, 75}},
        // Nothing large enough: the last candidate's size at the wanted refresh.
        {threeModes, {2000, 2000, 32, 60}, AtLeast, {}, {1280, 1024, 32, 60}},
        // Exactly one fits: returned unchanged.
        {threeModes, {1024, 768, 16, 75}, AtMost, {}, {1024, 768, 32, 60}},
        // Depth 32 falls back to 24.
        {{{800, 600, 24, 60}, {800, 600, 24, 75}, {1024, 768, 24, 60}},
         {800, 600, 32, 75},
         AtLeast,
         {},
         {800, 600, 24, 75}},
        // A refresh the size lacks: any refresh of that depth.
        {threeModes, {1280, 1024, 32, 85}, AtLeast, {}, {1280, 1024, 32, 75}},
        // Only 8-bit modes: the last of the list.
        {{{800, 600, 8, 60}, {640, 480, 8, 60}}, {800, 600, 8, 60}, AtLeast, {}, {640, 480, 8, 60}},
        // The lower bound removes the small mode from the candidates.
        {threeModes, {640, 480, 32, 60}, AtLeast, {1280, 1024, 0, 0}, {1280, 1024, 32, 60}},
        // AtMost with nothing small enough: the first candidate's size.
        {threeModes, {800, 600, 32, 60}, AtMost, {}, {1024, 768, 32, 60}},
        // Crossing prefers the same size among several.
        {threeModes, {1280, 1024, 32, 0}, Crossing, {}, {1280, 1024, 32, 75}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(selectDisplayMode(c.list, c.wanted, c.policy, c.lowerBound), c.expected)
            << DisplayMode::toString(c.wanted) << " policy " << c.policy;
}

TEST(DisplayModeSelection, EmptyListIsReportedAndThrowsCodeThree) {
    const os::testing::ScopedSystemRoot root;
    // The recorder must exist before the call, since the report is made before the exception
    // leaves selectDisplayMode().
    assertion::AssertRecorder asserts;
    try {
        selectDisplayMode({}, {800, 600, 32, 60}, AtLeast, {});
        FAIL() << "no exception";
    } catch (const ErrorCodeException& error) {
        EXPECT_EQ(error.getCode(), 3);
    }
    // Checked after the catch block, so it shows that the caller gets both signals for one
    // mistake: a report and an exception.
    EXPECT_EQ(asserts.count(), 1u);
}

TEST(DisplayModePredicate, FindsModesOfItsList) {
    // The list is unsorted and holds a duplicate, so the predicate may not depend on the caller's
    // order.
    const IsInListPredicate predicate({{1024, 768, 0, 60}, {800, 600, 0, 60}, {1024, 768, 0, 60}});
    // The calls go through the base class reference, the way code that takes any predicate would
    // make them.
    const DisplayModePredicate& test = predicate;
    EXPECT_TRUE(test.test({800, 600, 0, 60}));
    EXPECT_TRUE(test.test({1024, 768, 0, 60}));
    // Zero is no wildcard here: refresh 0 does not match the 60 in the list.
    EXPECT_FALSE(test.test({1024, 768, 0, 0}));
    EXPECT_FALSE(IsInListPredicate({}).test({0, 0, 0, 0}));
}

} // namespace
} // namespace vx::sys
