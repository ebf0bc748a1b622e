/*
 * Checks the option that holds a display mode, filled from a registry store by load() or from the
 * command line by parseArgs(). The two paths treat bad text differently: load() still records the
 * store as the origin, while parseArgs() leaves the origin at Default. In both cases the option
 * reports itself invalid.
 */
#include "core/monitor/modes/DisplayModeOption.h"
#include "core/sys/option/RegistryDataStore.h"
#include "core/sys/tests/OptionStoreFixture.h"

#include <gtest/gtest.h>

namespace vx::sys::option {
namespace {

using DisplayModeOptionTest = OptionStoreTest;

TEST_F(DisplayModeOptionTest, DisplayModeLoadsPrintsAndKeepsItsDefaultOnBadText) {
    seed("Full", "1920x1080x32@60");
    seed("Short", "1920x1080");
    seed("Bad", "wide");
    RegistryDataStore store(group_, false);
    // The full qualification is needed because plain DisplayMode names the option class in this
    // namespace.
    const ::vx::sys::DisplayMode fallback{800, 600, 16, 75};
    DisplayMode full("Full", fallback, "");
    DisplayMode shortText("Short", fallback, "");
    DisplayMode bad("Bad", fallback, "");
    full.load(store);
    shortText.load(store);
    bad.load(store);
    EXPECT_TRUE(full.isValid());
    EXPECT_EQ(full.valueText(), "1920x1080x32@60");
    // Parts missing from the text become 0; they are not taken from the fallback's 16 and 75.
    EXPECT_EQ(shortText.valueText(), "1920x1080x0@0");
    EXPECT_FALSE(bad.isValid());
    EXPECT_EQ(bad.valueText(), "");
    // The value keeps the fallback, yet valueText() is empty, so the text alone does not show what
    // get() returns.
    EXPECT_EQ(bad.get(), fallback);
    EXPECT_EQ(bad.getOrigin(), MachineStore);
    EXPECT_EQ(full.getArgText(), "WxH[xD[@F]]");
}

TEST(DisplayModeOption, ParsesNamesAndRejectsUnknownOnes) {
    DisplayMode mode("Mode", {}, "");
    const char* named[] = {"-Mode", "WSXGA+"};
    std::int32_t count = 2;
    mode.parseArgs(count, named);
    // An accepted value leaves the count as it was; the rejected one below sets it to 0.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(mode.get(), (::vx::sys::DisplayMode{1680, 1050, 0, 0}));
    EXPECT_EQ(mode.getOrigin(), CommandLine);
    DisplayMode other("Mode", {}, "");
    const char* unknown[] = {"-Mode", "wsxga"};
    count = 2;
    other.parseArgs(count, unknown);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(other.isValid());
    EXPECT_EQ(other.getOrigin(), Default);
}

} // namespace
} // namespace vx::sys::option
