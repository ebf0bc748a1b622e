/*
 * Checks how a 128-byte DisplayID extension block is validated and turned into timings. Most cases
 * start from a good block, change bytes at known offsets, restore the checksums that the change
 * upset and build a DisplayIdSection from the result. The section walks its data blocks, hands
 * each payload to a parser chosen by tag and keeps the descriptors; timings() and
 * preferredTiming() then pass over the unusable ones. In the one-timing block, bytes 0 to 4 are
 * the section header, 5 to 7 the data block header, 8 to 27 the timing and 28 the section
 * checksum.
 */
#include "core/monitor/timing/DisplayIdSection.h"
#include "core/monitor/timing/DisplayIdTypeI.h"

#include "core/monitor/tests/EdidFixtures.h"

#include <gtest/gtest.h>

#include <numeric>
#include <sstream>

namespace vx::sys {
namespace {

using test::displayIdBlock;
using test::sealBlock;

DisplayIdSection sectionOf(const EdidBlock& block) {
    // Several tests pass a temporary block and query the section after that block is gone, so they
    // rely on the section not reading the caller's bytes later.
    return DisplayIdSection(block.data(), makeDisplayIdParsersFactory());
}

// Re-seals the section checksum (byte 28 for one 20-byte timing) and the block checksum.
void reseal(EdidBlock& block) {
    // byte 2 counts the bytes after the five header bytes: 23 + 5 = 28 for one timing. The result
    // must stay below 127, or the section checksum would meet the block checksum.
    const std::size_t end = block[2] + 5u;
    block[end] = 0;
    // The section sum leaves out byte 0, the block's tag. The block must be sealed afterwards
    // because its own sum includes the section checksum.
    const unsigned sum = std::accumulate(block.begin() + 1, block.begin() + end, 0u);
    block[end] = static_cast<std::uint8_t>((256 - (sum & 0xFF)) & 0xFF);
    sealBlock(block.data());
}

TEST(DisplayIdSection, ReadsTypeITimings) {
    const DisplayIdSection section = sectionOf(displayIdBlock());
    ASSERT_TRUE(section.isValid());
    ASSERT_EQ(section.descriptors().size(), 1u);
    const VideoTimings timings = section.timings();
    ASSERT_EQ(timings.size(), 1u);
    const VideoTiming& t = timings[0];
    EXPECT_EQ(t.name, "2560x1440@60");
    EXPECT_EQ(t.pixelClock, 241500u);
    // The stored values are active and blanking sizes, so the total is 2560 + 160 = 2720 and the
    // back porch is what blanking leaves: 160 - 48 - 32 = 80.
    EXPECT_EQ(t.horizontal.total, 2720);
    EXPECT_EQ(t.horizontal.frontPorch, 48);
    EXPECT_EQ(t.horizontal.backPorch, 80);
    EXPECT_EQ(t.horizontal.syncNegative, 0);
    EXPECT_EQ(t.vertical.syncNegative, 1);
    EXPECT_EQ(t.vertical.backPorch, 33);
    EXPECT_EQ(section.preferredTiming().name, "2560x1440@60");
}

TEST(DisplayIdSection, ChecksumsPaddingTagAndExtensionCountDecideValidity) {
    struct Case {
        std::size_t offset;
        std::uint8_t value;
        bool resealSection;
    };
    // Each row breaks one rule and keeps the others intact, so a failure points at that rule. Byte
    // 4 lies inside the section sum and needs both checksums renewed; bytes 0 and 60 lie outside
    // it.
    const Case cases[] = {
        {0, 0x71, false},  // tag
        {4, 1, true},      // extension count
        {60, 1, false},    // padding (block checksum fixed below)
        {10, 0x55, false}, // section checksum broken, block sealed
    };
    for (const Case& c : cases) {
        EdidBlock block = displayIdBlock();
        block[c.offset] = c.value;
        if (c.resealSection)
            reseal(block);
        else
            sealBlock(block.data());
        EXPECT_FALSE(sectionOf(block).isValid()) << c.offset;
    }
    EdidBlock broken = displayIdBlock();
    // Flipping a bit of the last byte breaks the block checksum alone, since the section sum ends
    // long before it.
    broken[127] ^= 1;
    EXPECT_FALSE(sectionOf(broken).isValid());
    // A section length past the block fails the section checksum instead of being read.
    EdidBlock huge = displayIdBlock();
    huge[2] = 0xFF;
    sealBlock(huge.data());
    EXPECT_FALSE(sectionOf(huge).isValid());
}

TEST(DisplayIdSection, OnlyTwentyByteMultiplesOfTagThreeAreParsed) {
    const DisplayIdTypeIParser parser;
    EXPECT_TRUE(parser.parse(std::vector<std::uint8_t>(19)).empty());
    EXPECT_TRUE(parser.parse(std::vector<std::uint8_t>(21)).empty());
    EXPECT_EQ(parser.parse(std::vector<std::uint8_t>(40)).size(), 2u);
    EXPECT_TRUE(parser.parse(std::vector<std::uint8_t>(20)).front()->isComplete());
    // A descriptor can be built directly from too few bytes and then reports itself incomplete;
    // the parser returns no descriptor for such a payload.
    EXPECT_FALSE(DisplayIdTypeI(std::vector<std::uint8_t>(19)).isComplete());

    EdidBlock other = displayIdBlock();
    // Byte 5 is the tag of the data block. A tag without a parser does not make the section
    // invalid, it just yields no descriptors.
    other[5] = 0x04;
    reseal(other);
    const DisplayIdSection section = sectionOf(other);
    EXPECT_TRUE(section.isValid());
    EXPECT_TRUE(section.descriptors().empty());
    EXPECT_TRUE(section.timings().empty());
}

TEST(DisplayIdSection, UnusableDescriptorsAreSkippedAndNotedAsRejected) {
    EdidBlock block = displayIdBlock();
    // Two timings: the first interlaced and preferred, the second a copy, preferred too.
    std::copy(block.begin() + 8, block.begin() + 28, block.begin() + 28);
    // The flag is set after the copy, so only the first timing becomes interlaced.
    block[11] |= 0x10;
    // Both lengths must grow together: 40 bytes for two timings in byte 7, and 3 more for the data
    // block header in byte 2. The copy has overwritten the old checksum at byte 28, and reseal()
    // puts the new one at 48.
    block[2] = 43;
    block[7] = 40;
    reseal(block);
    const DisplayIdSection section = sectionOf(block);
    ASSERT_TRUE(section.isValid());
    // The unusable descriptor stays in descriptors() and in the dump. It is left out of timings()
    // and passed over in the search for the preferred timing, although it carries the preferred
    // mark.
    EXPECT_EQ(section.descriptors()[0]->videoTiming().name, "Invalid video mode");
    EXPECT_EQ(section.timings().size(), 1u);
    EXPECT_EQ(section.preferredTiming().name, "2560x1440@60");

    DisplayModeNotes notes;
    const std::string text = section.dumpText(notes);
    EXPECT_EQ(text.rfind("Found 2 detailed timing descriptors in DisplayId extension\n", 0), 0u);
    EXPECT_NE(text.find("Detailed Timing 0x0x24@0 (DisplayId's Type I Timing)\n"),
              std::string::npos);
    EXPECT_NE(text.find("\tInterface Frame Scanning Type : Interlaced\n"), std::string::npos);
    EXPECT_NE(text.find("\tAspect ratio                  : 16:9\n"), std::string::npos);
    EXPECT_NE(text.find("hSyncPolarity           : POS\n"), std::string::npos);
    // The dump gives the clock in Hz, while VideoTiming::pixelClock is in kHz.
    EXPECT_NE(text.find("Pixel Clock             : 241500000\n"), std::string::npos);
    // dumpText() also fills the notes, keyed by mode with depth 24. A rejected descriptor has no
    // size or rate, so its key is 0x0x24@0.
    EXPECT_EQ(notes.at({0, 0, 24, 0}), "0x0x24@0 - rejected: Detailed Timing descriptor #0");
    EXPECT_EQ(notes.at({2560, 1440, 24, 60}), "2560x1440x24@60");

    EdidBlock zeroClock = displayIdBlock();
    // Byte 10 is 0 already, since 24149 fits in two bytes, so this clears the whole stored clock.
    // With its one descriptor unusable, the section answers with the invalid mode.
    zeroClock[8] = zeroClock[9] = 0;
    reseal(zeroClock);
    EXPECT_EQ(sectionOf(zeroClock).preferredTiming().name, "Invalid video mode");
}

TEST(DisplayIdSection, ReadsEveryDataBlockOfTheSection) {
    using test::displayIdDataBlock;
    using test::typeITiming;
    const std::vector<std::uint8_t> uhd =
        typeITiming(533250, 3840, 160, 48, 32, 2160, 62, 3, 5, 0x04);
    const std::vector<std::uint8_t> fiveK =
        typeITiming(932030, 5120, 160, 48, 32, 2880, 62, 3, 5, 0x84);
    // The same two timings in one 40-byte payload must give as many results as two data blocks of
    // 20 bytes each.
    std::vector<std::uint8_t> two = uhd;
    two.insert(two.end(), fiveK.begin(), fiveK.end());
    // A product identification block first, then the timings in a later block.
    const DisplayIdSection section = sectionOf(test::displayIdSectionBlock(
        {displayIdDataBlock(0x00, {0x01, 0x02, 0x03, 0x04}), displayIdDataBlock(0x03, uhd),
         displayIdDataBlock(0x03, fiveK)}));
    ASSERT_TRUE(section.isValid());
    std::vector<std::string> names;
    for (const VideoTiming& timing : section.timings())
        names.push_back(timing.name);
    EXPECT_EQ(names, (std::vector<std::string>{"3840x2160@60", "5120x2880@60"}));
    // The second timing wins because its flags, 0x84, have the preferred bit 0x80 set; the first
    // has 0x04.
    EXPECT_EQ(section.preferredTiming().name, "5120x2880@60");
    EXPECT_EQ(
        sectionOf(test::displayIdSectionBlock({displayIdDataBlock(0x03, two)})).timings().size(),
        2u);

    // A data block whose length runs past the section is not read, and ends the walk: its
    // claimed bytes would take in the checksum.
    EdidBlock overrun = test::displayIdSectionBlock(
        {displayIdDataBlock(0x03, uhd), displayIdDataBlock(0x03, fiveK)});
    // Byte 7 is the first data block's length. The section ends at 5 + 46 = 51, but 60 bytes from
    // byte 8 would reach 67, so the walk ends before it reads a descriptor.
    overrun[7] = 60;
    reseal(overrun);
    EXPECT_TRUE(sectionOf(overrun).descriptors().empty());
    overrun = test::displayIdSectionBlock(
        {displayIdDataBlock(0x03, uhd), displayIdDataBlock(0x03, fiveK)});
    // The second data block starts at 5 + 23 = 28, which puts its length at byte 30. One byte too
    // many, 31 to 51, would take in the checksum at 51; the first block is still read.
    overrun[30] = 21;
    reseal(overrun);
    EXPECT_EQ(sectionOf(overrun).descriptors().size(), 1u);
}

TEST(DisplayIdSection, TheTypeIClockIsTheStoredValuePlusOneIn10kHz) {
    EdidBlock block = displayIdBlock();
    // 148.5 MHz on 2200 x 1125 is stored as 14849.
    block[8] = 14849 & 0xFF;
    block[9] = 14849 >> 8;
    block[10] = 0;
    std::fill(block.begin() + 12, block.begin() + 28, 0);
    // Fields are 16 bits, low byte first, and hold the value minus one. The offsets are those of
    // the timing plus 8, where it starts in the block.
    const auto word = [&block](std::size_t at, unsigned value) {
        block[at] = value & 0xFF;
        block[at + 1] = (value >> 8) & 0xFF;
    };
    word(12, 1920 - 1);
    word(14, 280 - 1);
    word(16, 88 - 1);
    word(18, 44 - 1);
    word(20, 1080 - 1);
    word(22, 45 - 1);
    word(24, 4 - 1);
    word(26, 5 - 1);
    reseal(block);
    const DisplayIdSection section = sectionOf(block);
    ASSERT_EQ(section.timings().size(), 1u);
    const VideoTiming timing = section.timings().front();
    EXPECT_EQ(timing.pixelClock, 148500u);
    EXPECT_EQ(timing.name, "1920x1080@60");
    DisplayModeNotes notes;
    EXPECT_NE(section.dumpText(notes).find("Pixel Clock             : 148500000\n"),
              std::string::npos);
}

} // namespace
} // namespace vx::sys
