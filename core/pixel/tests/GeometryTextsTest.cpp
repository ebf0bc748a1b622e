/*
 * Checks how enum options turn text into values and back, through a seeded store and through
 * command-line arguments. The load and parse cases check value and origin separately, since a
 * rejected text must leave both as they were.
 */
#include "core/pixel/geometry/GeometryTexts.h"
#include "core/sys/option/RegistryDataStore.h"
#include "core/sys/tests/OptionStoreFixture.h"

#include <gtest/gtest.h>

namespace vx::sys::option {
namespace {

using geometry::Rotation;
using geometry::Side;
using GeometryOptionTest = OptionStoreTest;

TEST_F(GeometryOptionTest, RotationLoadsOnlyKnownSingleWords) {
    seed("Good", "270");
    seed("Unknown", "45");
    seed("Trailing", "90 degrees");
    RegistryDataStore store(group_, false);
    Enum<Rotation> good("Good", Rotation::Rotate0, "", "r");
    good.load(store);
    EXPECT_EQ(good.get(), Rotation::Rotate270);
    EXPECT_EQ(good.getOrigin(), MachineStore);
    // The default is not Rotate0, so a load that fell back to Rotate0 on "45" would fail here.
    Enum<Rotation> unknown("Unknown", Rotation::VerticalFlip, "", "r");
    unknown.load(store);
    EXPECT_EQ(unknown.get(), Rotation::VerticalFlip);
    EXPECT_EQ(unknown.getOrigin(), Default);
    Enum<Rotation> trailing("Trailing", Rotation::Rotate0, "", "r");
    trailing.load(store);
    // The leading 90 sets the value despite the text after it, yet the origin stays Default, so
    // origin alone does not show whether load changed anything.
    EXPECT_EQ(trailing.get(), Rotation::Rotate90);
    EXPECT_EQ(trailing.getOrigin(), Default);

    // No enumerator has the value 9, so the text carries the number instead of a name.
    Enum<Rotation> outside("Outside", static_cast<Rotation>(9), "", "r");
    EXPECT_EQ(outside.valueText(), "Unknown Enumerator Value (9)");
    outside.set(Rotation::DiagonalFlipTLBR);
    outside.save(store);
    EXPECT_EQ(stored().getString("Outside"), "DiagonalFlipTLBR");
}

TEST(SideOption, ReadsTheTableWithCaseAndConsumesRejectedTexts) {
    Enum<Side::Enum> side("ExtendPosition", Side::Right, "", "side");
    const char* lower[] = {"-ExtendPosition", "left"};
    std::int32_t count = 2;
    side.parseArgs(count, lower);
    // The count stays 2 even for a rejected text, and the second parse reuses it.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(side.get(), Side::Right);
    EXPECT_EQ(side.getOrigin(), Default);
    const char* top[] = {"-ExtendPosition", "Top"};
    side.parseArgs(count, top);
    EXPECT_EQ(side.get(), Side::Top);
    EXPECT_EQ(side.getOrigin(), CommandLine);
    EXPECT_EQ(side.commandLineText(), "-ExtendPosition Top");
}

} // namespace
} // namespace vx::sys::option
