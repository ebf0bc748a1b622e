/*
 * Checks how an overscan compensation translates modes, when two compensations count as equal, and
 * which of their values survive a save and a load. Tests go through plain value objects and a
 * memory store, so nothing needs a device or a thread.
 */
#include "core/viewer/overscan/OverscanOptions.h"
#include "core/viewer/tests/ViewerDoubles.h"

#include <gtest/gtest.h>

namespace vx::viewer::nazo {
namespace {

const sys::DisplayMode fullHd32{1920, 1080, 32, 60};
// Both sides are 29/30 of the full size: 1920 * 29/30 = 1856 and 1080 * 29/30 = 1044.
const sys::DisplayMode shrunk32{1856, 1044, 32, 60};

TEST(OverscanCompensation, TheAdjustedModeStandsForTheOriginalAtTwentyFourBits) {
    const OverscanCompensation compensation(fullHd32, shrunk32);
    EXPECT_FALSE(compensation.isModeAdjustmentInactive());
    EXPECT_EQ(compensation.adjustMode(shrunk32), (sys::DisplayMode{1920, 1080, 24, 60}));
    const sys::DisplayMode shrunk16{1856, 1044, 16, 60};
    // The depth belongs to the comparison: at 16 bits the size matches but the mode does not, so
    // it passes through unchanged.
    EXPECT_EQ(compensation.adjustMode(shrunk16), shrunk16);

    const OverscanCompensation none;
    EXPECT_TRUE(none.isModeAdjustmentInactive());
    EXPECT_EQ(none.adjustMode(fullHd32), fullHd32);
    EXPECT_EQ(none.toCanvasMessage(), dez::update::CanvasMessage{});
}

TEST(OverscanCompensation, ComparesModesOnlyWhenAnAdjustmentIsActive) {
    OverscanCompensation zeroWidth(fullHd32, {0, 1044, 32, 60});
    OverscanCompensation same(fullHd32, fullHd32);
    // A width of zero and an adjusted mode equal to the original both make the adjustment
    // inactive, and then the modes are not compared. The border still is, as the thickness of 8
    // shows.
    EXPECT_TRUE(zeroWidth.equals(same));
    same.thicknessH = 8;
    EXPECT_TRUE(zeroWidth.differs(same));

    const OverscanCompensation active(fullHd32, shrunk32);
    EXPECT_TRUE(active.differs(OverscanCompensation(fullHd32, {1824, 1026, 32, 60})));
    EXPECT_TRUE(active.equals(OverscanCompensation(active)));
}

TEST(OverscanOptions, KeepModesAndBorderThroughAStoreButNotTheOutline) {
    OverscanCompensation compensation(fullHd32, shrunk32);
    compensation.borderColour = 0x00ff00;
    compensation.thicknessH = 8;
    // The outline gets values other than zero so that the zeros after loading prove it was not
    // stored.
    compensation.outlineWidth = 100;
    compensation.outlineThickness = 2;
    test::MemoryStore store;
    OverscanOptions(compensation).save(store);
    // The child is asked for without creating it, so the save must have made it.
    EXPECT_EQ(static_cast<test::MemoryStore*>(store.child("AdjustedDisplayMode", false))
                  ->text("AdjustedMode"),
              "1856x1044x32@60");

    OverscanOptions loaded;
    loaded.load(store);
    const OverscanCompensation back = loaded.read();
    EXPECT_EQ(back.originalMode, fullHd32);
    EXPECT_EQ(back.adjustedMode, shrunk32);
    EXPECT_EQ(back.borderColour, 0x00ff00);
    EXPECT_EQ(back.thicknessH, 8);
    EXPECT_EQ(back.thicknessV, 0);
    EXPECT_EQ(back.outlineWidth, 0);
    EXPECT_EQ(back.outlineThickness, 0);
}

TEST(OverscanOptions, AStoredMapWithoutEntriesReadsAsZeroAndTakesNewValues) {
    test::MemoryStore store;
    store.child("AdjustedDisplayMode", true)
        ->set("Other", "800x600", sys::option::MachineStore, sys::option::Scope::AnySide);
    store.child("AntiAutoAdjustingBorder", true)
        ->set("Colour", "not a number", sys::option::MachineStore, sys::option::Scope::AnySide);
    OverscanOptions options(OverscanCompensation(fullHd32, shrunk32));
    options.load(store);
    // Loading replaces the active adjustment given to the constructor: the map exists but lacks
    // the mode entries, which read as zero and so as inactive. The unreadable colour must not stop
    // the load either.
    EXPECT_TRUE(options.read().isModeAdjustmentInactive());
    options.write(OverscanCompensation(fullHd32, shrunk32));
    EXPECT_EQ(options.read().adjustedMode, shrunk32);
}

} // namespace
} // namespace vx::viewer::nazo
