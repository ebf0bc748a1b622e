// The encoder options of the "QualitySettings" group and the text of "VX3CyclingQualities".

#include "core/device/device/encoding/EncoderOptions.h"
#include "core/sys/option/MultiOption.h"

#include <gtest/gtest.h>

namespace vx::nazo::vx3::device {
namespace {

using Qualities = std::vector<std::uint8_t>;

// A null group and a group lacking an option both lead to the same defaults, so callers need no
// check of their own.
TEST(EncoderOptions, ReadsEachOptionAndKeepsTheDefaultOfAMissingOne) {
    EXPECT_EQ(readEncoderOptions(nullptr).encoderKind, 0);
    EXPECT_EQ(readEncoderOptions(nullptr).fixedQuality, -1);
    EXPECT_TRUE(readEncoderOptions(nullptr).cyclingQualities.empty());

    sys::option::Composite group("QualitySettings", "");
    group.add(sys::option::Int("VX3Encoder", 0, "", ""));
    EncoderOptions options = readEncoderOptions(&group);
    EXPECT_EQ(options.encoderKind, 0);
    EXPECT_EQ(options.fixedQuality, -1);

    // The value is changed through the group, after the option was added, so the last read has to
    // see the current value and not the registered default of 0.
    group.getInt("VX3Encoder")->set(3);
    group.add(sys::option::Int("VX3FixedQuality", -1, "", ""));
    // Fixed quality 0 is a real quality, distinct from the -1 that stands for none; a test for
    // non-zero would lose it.
    group.getInt("VX3FixedQuality")->set(0);
    group.add(sys::option::String("VX3CyclingQualities", "", "", ""));
    // The middle piece exceeds a byte: 300 - 256 = 44 is what the list holds.
    group.getString("VX3CyclingQualities")->set("10,300,20");
    options = readEncoderOptions(&group);
    EXPECT_EQ(options.encoderKind, 3);
    EXPECT_EQ(options.fixedQuality, 0);
    EXPECT_EQ(options.cyclingQualities, (Qualities{10, 44, 20}));
}

// An option with the right name but the wrong kind counts as missing: the text "2" is not
// converted to encoder kind 2, and the integer 7 does not become a one-entry list.
TEST(EncoderOptions, OptionsOfAnotherKindAreNotRead) {
    sys::option::Composite group("QualitySettings", "");
    group.add(sys::option::String("VX3Encoder", "2", "", ""));
    group.add(sys::option::Int("VX3CyclingQualities", 7, "", ""));
    const EncoderOptions options = readEncoderOptions(&group);
    EXPECT_EQ(options.encoderKind, 0);
    EXPECT_TRUE(options.cyclingQualities.empty());
}

TEST(EncoderOptions, CyclingQualitiesKeepTheLowEightBitsOfEachDecimalPiece) {
    const struct {
        const char* text;
        Qualities expected;
    } cases[] = {
        {"10,300,20", {10, 44, 20}},
        {"", {}},
        {"255", {255}},
        {" 5 , 7 ", {5, 7}},
        {"256,257,65536", {0, 1, 0}},
        {"-1", {255}},
        {"99999999999999999999999", {255}},
        // Pieces that are not decimal numbers are left out.
        {"a,3,,0x10,4.5,+", {3}},
    };
    // The 23-digit piece is 10^23 - 1; as 10^23 is a multiple of 256, its low eight bits are 255,
    // the same as those of a value clamped to the largest integer.
    for (const auto& c : cases)
        EXPECT_EQ(parseCyclingQualities(c.text), c.expected) << c.text;
}

} // namespace
} // namespace vx::nazo::vx3::device
