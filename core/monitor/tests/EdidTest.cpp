/*
 * Checks how raw EDID bytes are stored, validated, changed to and from text, and read into names,
 * limits and timings. Most tests start from a builder, change a few bytes and let build() seal the
 * blocks again, so that a result comes from the changed field and not from a wrong checksum; tests
 * of the checksum itself change the bytes after build(). The timing tests then follow a mode
 * through its sources: extension blocks, established bits, standard codes and descriptors. Along
 * the way they check duplicates, input type, range limits and the revision of the EDID, each of
 * which can change what the parser offers.
 */
#include "core/monitor/edid/Edid.h"
#include "core/monitor/edid/MonitorSpecExtractorFromEDID.h"

#include "core/monitor/tests/EdidFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vx::sys {
namespace {

using test::basePanel;
using test::ceaBlockWithHdmi;
using test::detailedDescriptor;
using test::EdidBuilder;
using test::textDescriptor;

using test::timingNames;

TEST(Edid, AcceptsOnlyLengthsOf128To1024Bytes) {
    // One byte more than the longest accepted length, so the rejected length of 1025 still names a
    // buffer that really has that size.
    const std::vector<std::uint8_t> data(1025, 0x5A);
    for (std::size_t length : {std::size_t{0}, std::size_t{127}, std::size_t{1025}}) {
        try {
            Edid edid(data.data(), length);
            // Reached only when the constructor did not throw; FAIL then ends the test.
            FAIL() << length;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Invalid length of raw EDID data");
        }
    }
    // 200 is accepted although it is no multiple of 128: the constructor checks the range, not
    // whole blocks.
    for (std::size_t length : {std::size_t{128}, std::size_t{200}, std::size_t{1024}}) {
        const Edid edid(data.data(), length);
        EXPECT_EQ(edid.length(), length);
        EXPECT_EQ(edid.bytes()[length - 1], 0x5A);
        // Storage past the given length reads as zero. At the full 1024 bytes there is no next
        // byte to look at.
        if (length < 1024) {
            EXPECT_EQ(edid.bytes()[length], 0);
        }
    }
}

TEST(Edid, ReadsAndWritesHexText) {
    Edid edid;
    // Two digits make a byte: 254 digits are 127 bytes, too few; 257 is an odd number; 2050 are
    // 1025 bytes, too many. A failed call leaves the empty EDID empty.
    EXPECT_FALSE(edid.fromHexText(std::string(254, 'A')));
    EXPECT_EQ(edid.length(), 0u);
    EXPECT_FALSE(edid.fromHexText(std::string(257, 'A')));
    EXPECT_FALSE(edid.fromHexText(std::string(2050, '0')));
    // The 16 header digits and 240 more make 128 bytes. Both letter cases are read, while
    // toHexText writes capitals. The filler has no valid checksum, so fromHexText accepts text
    // that isValid would refuse.
    std::string text = "00ffFFffFFffFF00";
    text += std::string(240, 'a');
    ASSERT_TRUE(edid.fromHexText(text));
    EXPECT_EQ(edid.length(), 128u);
    EXPECT_EQ(edid.bytes()[1], 0xFF);
    EXPECT_EQ(edid.bytes()[8], 0xAA);
    EXPECT_EQ(edid.toHexText(), "00FFFFFFFFFFFF00" + std::string(240, 'A'));

    const Edid panel = basePanel().build();
    Edid copy;
    ASSERT_TRUE(copy.fromHexText(panel.toHexText()));
    EXPECT_EQ(copy.bytes(), panel.bytes());
    EXPECT_EQ(panel.toHexText().size(), 256u);
}

TEST(Edid, WritesItsBytesToAFile) {
    const std::string path = ::testing::TempDir() + "/edid-write-test.edid";
    // An EDID without bytes is not written, and the call reports failure.
    EXPECT_FALSE(Edid().writeFile(path));
    const Edid edid = basePanel().build();
    ASSERT_TRUE(edid.writeFile(path));
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> read((std::istreambuf_iterator<char>(file)),
                                 std::istreambuf_iterator<char>());
    ASSERT_EQ(read.size(), 128u);
    // Byte 10 is the low byte of the product code 0x1234. The cast is needed because the file was
    // read as char, which may be signed.
    EXPECT_EQ(static_cast<std::uint8_t>(read[10]), 0x34);
    std::remove(path.c_str());
    EXPECT_FALSE(edid.writeFile(::testing::TempDir() + "/no-such-folder/x.edid"));
}

TEST(Edid, FileNamesAreSafe) {
    EXPECT_EQ(Edid().fileName(), "zero.edid");
    // The name is built from the monitor name, the maker letters with the product code, and the
    // serial text. Without serial text, year, week and the serial number in eight hex digits stand
    // in: 2015, 23 and 0x1E240 give 2015.23.0001E240.
    EXPECT_EQ(basePanel().build().fileName(), "VXT Panel_VXT1234-SN0042.edid");
    EXPECT_EQ(EdidBuilder().build().fileName(), "noName_VXT1234-2015.23.0001E240.edid");
    // With byte 8 zero the first two letter codes are 0, which are no letters, so the whole
    // identity part becomes noID.
    EXPECT_EQ(EdidBuilder().byte(8, 0).build().fileName(), "noName_noID.edid");
    // Slashes, backslashes, colons, wildcards, angle brackets and control characters each become
    // one #, while dots stay. No path separator from a descriptor gets into the file name.
    EXPECT_EQ(EdidBuilder()
                  .descriptor(0, textDescriptor(0xFC, "../a\\b:c*?"))
                  .descriptor(1, textDescriptor(0xFF, "<\x01>"))
                  .build()
                  .fileName(),
              "..#a#b#c##_VXT1234-###.edid");
}

TEST(Edid, FixChecksumPadsNamesDropsBadStandardTimingsAndSeals) {
    EdidBytes bytes = EdidBuilder().build().bytes();
    // Nine letters, a line feed and three zero bytes.
    const std::uint8_t name[18] = {0,   0,   0,   0xFC, 0,   'A',  'B', 'C', 'D',
                                   'E', 'F', 'G', 'H',  'I', 0x0A, 0,   0,   0};
    // Offset 72 is the second descriptor, so the line feed lands in byte 86 and the three zero
    // bytes in 87 to 89. fixChecksum turns those zeros into spaces, the padding an EDID text needs
    // after its line feed.
    std::copy(std::begin(name), std::end(name), bytes.begin() + 72);
    // 0xA9 is (169 + 31) x 8 = 1600, and the top bits 00 of the second byte mean 16:10.
    // fixChecksum replaces this pair by 01 01, the mark of an unused slot.
    bytes[38] = 0xA9; // 1600 x 1000 at 60 Hz
    bytes[39] = 0x00;
    bytes[40] = 0x81; // 1280 x 1024 stays
    bytes[41] = 0x80;
    Edid edid(bytes.data(), 128);
    // The bytes were changed after the builder had sealed them, so the old checksum no longer
    // fits. Sealing has to come after the other repairs, because they change the sum again.
    ASSERT_FALSE(Edid::checksumsValid(edid.bytes()));
    edid.fixChecksum();
    EXPECT_EQ(edid.bytes()[87], 0x20);
    EXPECT_EQ(edid.bytes()[88], 0x20);
    EXPECT_EQ(edid.bytes()[89], 0x20);
    EXPECT_EQ(edid.bytes()[86], 0x0A);
    EXPECT_EQ(edid.bytes()[38], 0x01);
    EXPECT_EQ(edid.bytes()[39], 0x01);
    EXPECT_EQ(edid.bytes()[40], 0x81);
    EXPECT_TRUE(Edid::checksumsValid(edid.bytes()));
    EXPECT_TRUE(Edid::isValid(edid.bytes()));
}

TEST(Edid, ValidityNeedsVersionHeaderIdentityAndChecksums) {
    EXPECT_TRUE(Edid::isValid(basePanel().bytes()));
    // Byte 18 is the version, which must be 1, and byte 19 the revision, which must not be 0.
    EXPECT_FALSE(Edid::isValid(basePanel().byte(18, 2).bytes()));
    EXPECT_FALSE(Edid::isValid(basePanel().byte(19, 0).bytes()));
    // The same damaged header byte fails at revision 3 and passes at revision 4.
    EXPECT_FALSE(Edid::isValid(basePanel().byte(3, 0).bytes()));
    EXPECT_TRUE(Edid::isValid(basePanel().revision(4).byte(3, 0).bytes()));
    EXPECT_FALSE(Edid::isValid(basePanel().byte(8, 0).bytes()));
    EdidBytes broken = basePanel().bytes();
    // Flipping a bit after the build breaks the sum and leaves the other checked fields as they
    // were.
    broken[127] ^= 1;
    EXPECT_FALSE(Edid::isValid(broken));
    // An announced extension must sum to 0 as well.
    EdidBytes extended = basePanel().extension(ceaBlockWithHdmi()).bytes();
    ASSERT_TRUE(Edid::checksumsValid(extended));
    // Byte 200 lies in the second block, so the base block still sums to 0 here and the extension
    // alone fails.
    extended[200] ^= 1;
    EXPECT_FALSE(Edid::checksumsValid(extended));
}

TEST(Edid, ReadsIdentityNamesAndInput) {
    const MonitorSpecExtractorFromEDID monitor(basePanel().build());
    EXPECT_TRUE(monitor.isValid());
    EXPECT_EQ(monitor.monitorName(), "VXT Panel");
    EXPECT_EQ(monitor.monitorNames(), (std::vector<std::string>{"VXT Panel"}));
    EXPECT_EQ(monitor.serialText(), "SN0042");
    const MonitorSpec spec = monitor.monitorSpec();
    EXPECT_EQ(spec.manufacturerText(), "VXT");
    EXPECT_EQ(spec.product, 0x1234);
    EXPECT_EQ(spec.year, 2015);
    EXPECT_EQ(spec.week, 23);
    EXPECT_EQ(spec.serial, 0x1E240u);
    EXPECT_EQ(monitor.identity().displayText(), "VXT1234 (VXT Panel)");
    EXPECT_TRUE(monitor.isDigitalInput());
    EXPECT_TRUE(monitor.isDviInput());
    ASSERT_NE(monitor.rangeLimits(), nullptr);
    // rangeLimits() points at the rate bytes, not at the start of the descriptor, so index 4 is
    // the highest clock in units of 10 MHz: 17 means 170 MHz.
    EXPECT_EQ(monitor.rangeLimits()[4], 17);

    // For manufacturer code 0x22F0 the stored product 0x2676 (low byte first) is reported as
    // 0x2675, so identity() may differ from the raw bytes 10 and 11.
    const MonitorSpecExtractorFromEDID mapped(
        EdidBuilder().byte(8, 0x22).byte(9, 0xF0).byte(10, 0x76).byte(11, 0x26).build());
    EXPECT_EQ(mapped.identity().product, 0x2675);

    const MonitorSpecExtractorFromEDID named(EdidBuilder()
                                                 .descriptor(0, textDescriptor(0xFC, ""))
                                                 .descriptor(1, textDescriptor(0xFC, "Second"))
                                                 .descriptor(2, textDescriptor(0xFE, "Other"))
                                                 .build());
    // monitorName() takes the first name descriptor even when it is empty, while monitorNames()
    // skips empty ones. The 0xFE text is no name and appears in neither.
    EXPECT_EQ(named.monitorName(), "");
    EXPECT_EQ(named.monitorNames(), (std::vector<std::string>{"Second"}));
    EXPECT_EQ(Edid::descriptorText(
                  EdidBuilder().descriptor(2, textDescriptor(0xFE, "Other")).bytes(), 0xFE),
              "Other");
    EXPECT_EQ(named.rangeLimits(), nullptr);
}

TEST(Edid, ExtractorReadsOnlyTheBytesItWasGiven) {
    const Edid panel = basePanel().build();
    // The buffer holds exactly 100 bytes, so a read beyond the given size would leave the
    // allocation. The name text starts at byte 95, which leaves the five characters up to byte 99.
    std::vector<std::uint8_t> shortBuffer(panel.bytes().begin(), panel.bytes().begin() + 100);
    const MonitorSpecExtractorFromEDID monitor(shortBuffer.data(), shortBuffer.size());
    EXPECT_FALSE(monitor.isValid());
    EXPECT_EQ(monitor.monitorSpec().product, 0x1234);
    EXPECT_EQ(monitor.monitorName(), "VXT P"); // the name ran on past byte 100
    // A null pointer with length 0 is accepted and reads as zeros.
    const MonitorSpecExtractorFromEDID none(nullptr, 0);
    EXPECT_FALSE(none.isValid());
    EXPECT_EQ(none.monitorSpec().manufacturer, 0);
}

TEST(Edid, DecodesDetailedTimingsWithDigitalSeparateSyncOnly) {
    const EdidDescriptor hd = detailedDescriptor(148500, 1920, 280, 88, 44, 1080, 45, 4, 5);
    // 1920 + 280 = 2200 by 1080 + 45 = 1125 at 148.5 MHz gives 60 Hz. The back porch is what
    // remains of the blanking: 280 - 88 - 44 = 148. The VIC is not stored in the descriptor but
    // found from these numbers.
    const VideoTiming timing = Edid::timingFromDescriptor(hd.data());
    EXPECT_TRUE(timing.isValid());
    EXPECT_EQ(timing.name, "1920x1080 @ 60Hz EDID");
    EXPECT_EQ(timing.vic, 16);
    EXPECT_EQ(timing.horizontal.backPorch, 148);
    EXPECT_EQ(timing.horizontal.syncNegative, 0);

    // Flags 0x18 keep the digital separate sync bits and clear bits 1 and 2, which makes both sync
    // pulses negative.
    const EdidDescriptor negative =
        detailedDescriptor(108000, 1280, 408, 48, 112, 1024, 42, 1, 3, 0x18);
    const VideoTiming negativeTiming = Edid::timingFromDescriptor(negative.data());
    EXPECT_EQ(negativeTiming.horizontal.syncNegative, 1);
    EXPECT_EQ(negativeTiming.vertical.syncNegative, 1);

    // Two analogue kinds of sync, a digital composite one, and digital separate sync with the
    // interlace bit 0x80 set. Each gives a cleared timing with clock 0 and no name, so a caller
    // has to test for that.
    for (std::uint8_t flags :
         {std::uint8_t{0x00}, std::uint8_t{0x08}, std::uint8_t{0x10}, std::uint8_t{0x9E}}) {
        const EdidDescriptor other =
            detailedDescriptor(148500, 1920, 280, 88, 44, 1080, 45, 4, 5, flags);
        const VideoTiming cleared = Edid::timingFromDescriptor(other.data());
        EXPECT_EQ(cleared.pixelClock, 0u) << int{flags};
        EXPECT_EQ(cleared.name, "");
    }
    // Borders come out of the back porch.
    EdidDescriptor bordered = detailedDescriptor(25175, 640, 160, 8, 96, 480, 45, 2, 2);
    bordered[15] = 8;
    bordered[16] = 8;
    // A border is counted on both sides: 160 - 8 - 96 = 56 less 2 x 8 is 40 across, and 45 - 2 - 2
    // = 41 less 16 is 25 down.
    const VideoTiming vga = Edid::timingFromDescriptor(bordered.data());
    EXPECT_EQ(vga.horizontal.backPorch, 40);
    EXPECT_EQ(vga.vertical.backPorch, 25);
}

TEST(Edid, TimingListTakesSourcesInOrderAndTheFirstPerModeWins) {
    const Edid edid = basePanel().extension(ceaBlockWithHdmi()).build();
    const MonitorSpecExtractorFromEDID monitor(edid);
    // The codes of the extension come before the timings of the base block, so 1920x1080 keeps the
    // name from its VIC and the detailed descriptor adds nothing. The 1280x1024 descriptor inside
    // the extension ranks later: that mode bears the name without EDID, so another source gave it
    // first.
    const std::vector<std::string> expected = {
        "1920x1080 @ 60Hz VIC 16", "1280x720 @ 60Hz VIC 4",
        "720x480 @ 60Hz VIC 2,3",  "3840x2160 @ 30Hz HDMI VIC 1",
        "800x600 @ 60Hz",          "640x480 @ 60Hz",
        "1024x768 @ 60Hz",         "1280x1024 @ 60Hz",
        "1680x1050 @ 60Hz  CVT",
    };
    const VideoTimings timings = monitor.timings();
    EXPECT_EQ(timingNames(timings), expected);
    // VIC 2 and 3 give one display mode: only the higher code stays.
    EXPECT_EQ(timings[2].vic, 3);

    // Without the extension the detailed timing is the first source of 1920x1080.
    const MonitorSpecExtractorFromEDID base(basePanel().build());
    EXPECT_EQ(base.timings().front().name, "800x600 @ 60Hz");
    EXPECT_EQ(timingNames(base.timings())[3], "1920x1080 @ 60Hz EDID");
}

TEST(Edid, PreferredTimingIsTheFirstDetailedTimingWhenFlagged) {
    const MonitorSpecExtractorFromEDID panel(basePanel().build());
    EXPECT_TRUE(panel.hasPreferredTiming());
    EXPECT_EQ(panel.preferredTiming().name, "1920x1080 @ 60Hz EDID");

    // 0x08 leaves bit 1 clear, the preferred flag of a revision 3 EDID, although the first
    // descriptor still holds a good timing.
    const MonitorSpecExtractorFromEDID unflagged(basePanel().byte(24, 0x08).build());
    EXPECT_FALSE(unflagged.hasPreferredTiming());
    EXPECT_FALSE(unflagged.preferredTiming().isValid());

    const MonitorSpecExtractorFromEDID analogue(
        basePanel()
            .descriptor(0, detailedDescriptor(148500, 1920, 280, 88, 44, 1080, 45, 4, 5, 0x00))
            .build());
    // hasPreferredTiming() does not look at whether the descriptor can be decoded, so a caller
    // must also check that preferredTiming() is valid.
    EXPECT_TRUE(analogue.hasPreferredTiming());
    EXPECT_FALSE(analogue.preferredTiming().isValid());
    // An analogue descriptor adds one cleared timing to the list.
    const VideoTimings timings = analogue.timings();
    EXPECT_EQ(std::count_if(timings.begin(), timings.end(),
                            [](const VideoTiming& t) { return t.pixelClock == 0; }),
              1);
}

TEST(Edid, TheFirstDetailedTimingOfAnEdid14IsAlwaysPreferred) {
    struct Case {
        std::uint8_t revision;
        std::uint8_t features;
        bool preferred;
    };
    // Bit 1 (0x02) is the difference between 0x0A and 0x08. It decides at revision 3 and has no
    // effect at revision 4.
    const Case cases[] = {
        {3, 0x0A, true}, {3, 0x08, false}, {4, 0x0A, true}, {4, 0x08, true}, {4, 0x00, true},
    };
    for (const Case& c : cases) {
        const MonitorSpecExtractorFromEDID monitor(
            basePanel().revision(c.revision).byte(24, c.features).build());
        EXPECT_EQ(monitor.hasPreferredTiming(), c.preferred)
            << int{c.revision} << " " << int{c.features};
        EXPECT_EQ(monitor.preferredTiming().isValid(), c.preferred)
            << int{c.revision} << " " << int{c.features};
        // The dump must agree with the extractor: its sentence about a missing preferred mode
        // appears exactly when there is none.
        EXPECT_EQ(monitor.dumpText().find("No Preferred Mode specified") == std::string::npos,
                  c.preferred);
    }
    const MonitorSpecExtractorFromEDID panel(basePanel().revision(4).byte(24, 0x00).build());
    EXPECT_EQ(panel.preferredTiming().name, "1920x1080 @ 60Hz EDID");
}

TEST(Edid, TheInterlacedEstablishedTimingIsLeftOut) {
    // Byte 36: bit 4 is 1024x768 at 87 Hz interlaced, bit 3 1024x768 at 60 Hz.
    EXPECT_TRUE(Edid::establishedTimings(EdidBuilder().byte(36, 0x10).bytes()).empty());
    EXPECT_EQ(timingNames(Edid::establishedTimings(EdidBuilder().byte(36, 0x18).bytes())),
              (std::vector<std::string>{"1024x768 @ 60Hz"}));
    const MonitorSpecExtractorFromEDID monitor(EdidBuilder().byte(36, 0x10).build());
    for (const VideoTiming& timing : monitor.timings())
        EXPECT_NE(timing.refreshRate(), 87) << timing.name;
}

// Byte 4 of the descriptor holds two bits for the vertical and two for the horizontal rates. The
// value 2 adds 255 to the maximum, 3 adds it to both ends, and 1 adds nothing. With 0x0C the
// horizontal limits 30 and 20 become 285 and 275. The upper four bits are ignored, as 0xF0 shows.
TEST(Edid, RangeLimitOffsetsOfAnEdid14RaiseRatesAbove255) {
    struct Case {
        std::uint8_t offsets;
        RangeLimitRates rates;
    };
    // Bytes 5 to 8: 48 to 10 Hz, 30 to 20 kHz as stored.
    const Case cases[] = {
        {0x00, {48, 10, 30, 20}}, {0x02, {48, 265, 30, 20}},  {0x03, {303, 265, 30, 20}},
        {0x01, {48, 10, 30, 20}}, {0x08, {48, 10, 30, 275}},  {0x0C, {48, 10, 285, 275}},
        {0x04, {48, 10, 30, 20}}, {0x0A, {48, 265, 30, 275}}, {0xF0, {48, 10, 30, 20}},
    };
    for (const Case& c : cases) {
        EdidDescriptor limits = test::rangeLimitsDescriptor(48, 10, 30, 20, 60);
        limits[4] = c.offsets;
        const RangeLimitRates rates =
            Edid::rangeLimitRates(basePanel().revision(4).descriptor(1, limits).bytes());
        EXPECT_EQ(rates.minVertical, c.rates.minVertical) << int{c.offsets};
        EXPECT_EQ(rates.maxVertical, c.rates.maxVertical) << int{c.offsets};
        EXPECT_EQ(rates.minHorizontal, c.rates.minHorizontal) << int{c.offsets};
        EXPECT_EQ(rates.maxHorizontal, c.rates.maxHorizontal) << int{c.offsets};
        // Before revision 4 the byte is reserved and adds nothing.
        const RangeLimitRates old =
            Edid::rangeLimitRates(basePanel().revision(3).descriptor(1, limits).bytes());
        EXPECT_EQ(old.maxVertical, 10) << int{c.offsets};
        EXPECT_EQ(old.maxHorizontal, 20) << int{c.offsets};
    }

    // 1920x1080 at 240 Hz: 266.6 kHz on 2080 x 1111 at 554.6 MHz.
    const VideoTiming fast("1920x1080@240", 2080, 1920, 0, 32, 80, 48, 0, 1111, 1080, 0, 5, 23, 3,
                           1, 554611, 0);
    ASSERT_EQ(fast.refreshRate(), 240);
    ASSERT_GT(fast.horizontalFrequency(), 255);
    EdidDescriptor limits = test::rangeLimitsDescriptor(48, 10, 30, 20, 60);
    // The maxima become 265 Hz and 275 kHz, so 240 Hz and 266.6 kHz fit. At revision 3 they stay
    // 10 Hz and 20 kHz and the mode is refused. The clock limit of 600 MHz is met both times, so
    // the rates decide.
    limits[4] = 0x0A;
    EXPECT_TRUE(
        Edid::withinRangeLimits(basePanel().revision(4).descriptor(1, limits).bytes(), fast));
    EXPECT_FALSE(
        Edid::withinRangeLimits(basePanel().revision(3).descriptor(1, limits).bytes(), fast));
}

TEST(Edid, PreferredTimingComesFromTheFirstDisplayIdSectionThatHasOne) {
    using test::displayIdDataBlock;
    using test::typeITiming;
    // An 8K monitor: its first section describes a half-width tile, not preferred; the second
    // names the full mode as preferred.
    const EdidBlock tile = test::displayIdSectionBlock(
        {displayIdDataBlock(0x03, typeITiming(1094400, 3840, 160, 48, 32, 4320, 240, 3, 5, 0x04))});
    const EdidBlock full = test::displayIdSectionBlock(
        {displayIdDataBlock(0x03, typeITiming(2188800, 7680, 320, 48, 32, 4320, 240, 3, 5, 0x84))});
    const MonitorSpecExtractorFromEDID monitor(
        basePanel().revision(4).extension(tile).extension(full).build());
    EXPECT_EQ(monitor.preferredTiming().name, "7680x4320@60");
    EXPECT_TRUE(monitor.hasPreferredTiming());
    const VideoTimings timings = monitor.timings();
    EXPECT_EQ(timings.back().name, "7680x4320@60");
    EXPECT_EQ(timings.back().pixelClock, 2188800u);
}

TEST(Edid, FindsExtensionBlocksDirectlyOrThroughTheBlockMap) {
    const EdidBlock cea = ceaBlockWithHdmi();
    // A block map starts with tag 0xF0, and its byte n names the tag of block n + 1, since the map
    // itself is block 1. Bytes 1 and 2 therefore announce CEA blocks (0x02) as blocks 2 and 3.
    EdidBlock map{};
    map[0] = 0xF0;
    map[1] = 0x02;
    map[2] = 0x02;
    test::sealBlock(map.data());

    // 1.3 with one extension: found directly.
    EXPECT_EQ(Edid::extensionBlocks(basePanel().extension(cea).bytes(), 0x02).size(), 1u);
    // 1.3 with two extensions and no map: nothing.
    EXPECT_TRUE(
        Edid::extensionBlocks(basePanel().extension(cea).extension(cea).bytes(), 0x02).empty());
    // 1.4 with two: found directly.
    EXPECT_EQ(
        Edid::extensionBlocks(basePanel().revision(4).extension(cea).extension(cea).bytes(), 0x02)
            .size(),
        2u);
    // 1.3 with a map naming blocks 2 and 3.
    EXPECT_EQ(Edid::extensionBlocks(
                  basePanel().extension(map).extension(cea).extension(cea).bytes(), 0x02)
                  .size(),
              2u);
    // A count of 10 with a map: entries past block 7 are ignored, and so are their checksums.
    EdidBuilder many = basePanel();
    EdidBlock bigMap{};
    bigMap[0] = 0xF0;
    // The map names blocks 2 to 10, but with six CEA blocks after it the EDID ends at block 7, its
    // 1024th byte.
    for (int j = 1; j < 10; ++j)
        bigMap[j] = 0x02;
    test::sealBlock(bigMap.data());
    many.extension(bigMap);
    for (int k = 0; k < 6; ++k)
        many.extension(cea);
    EdidBytes bytes = many.bytes();
    bytes[126] = 10;
    // The count in byte 126 went from 7 to 10, so the checksum goes down by 3 to keep the block's
    // sum at 0.
    bytes[127] = static_cast<std::uint8_t>(bytes[127] - 3);
    EXPECT_EQ(Edid::extensionBlocks(bytes, 0x02).size(), 6u);
    EXPECT_TRUE(Edid::checksumsValid(bytes));
}

TEST(Edid, StandardTimingsRespectInputAndRangeLimits) {
    // 1920x1200 at 60 Hz: the table row of 193.25 MHz.
    const std::uint16_t wuxga = 0x00D1;
    const auto count = [](const EdidBuilder& builder) {
        return Edid::standardTimings(builder.bytes()).size();
    };
    EdidBuilder digital = EdidBuilder().standardTimings({wuxga});
    // 193.25 MHz is above the 165 MHz of a single DVI link, so the digital input of revision 3
    // drops the mode. 0x0F in byte 20 has bit 7 clear, an analogue input, and keeps it.
    EXPECT_EQ(count(digital), 0u);
    EXPECT_EQ(count(EdidBuilder().byte(20, 0x0F).standardTimings({wuxga})), 1u);
    // Revision 4: only a DVI input is single-link bound.
    EXPECT_EQ(count(EdidBuilder().revision(4).byte(20, 0xA5).standardTimings({wuxga})), 1u);
    EXPECT_EQ(count(EdidBuilder().revision(4).byte(20, 0xA1).standardTimings({wuxga})), 0u);
    // 1400x1050 at 75 Hz, 156 MHz, against a maximum of 150 MHz.
    const std::uint16_t sxgaPlus75 = 0x4F90;
    EXPECT_EQ(count(EdidBuilder().standardTimings({sxgaPlus75})), 1u);
    EXPECT_EQ(count(EdidBuilder()
                        .descriptor(0, test::rangeLimitsDescriptor(50, 85, 30, 94, 15))
                        .standardTimings({sxgaPlus75})),
              0u);
    // The clock limit is now 200 MHz, so it is the maximum of 70 Hz that rules out the 75 Hz mode.
    EXPECT_EQ(count(EdidBuilder()
                        .descriptor(0, test::rangeLimitsDescriptor(50, 70, 30, 94, 20))
                        .standardTimings({sxgaPlus75})),
              0u);
}

TEST(Edid, TimingForModeSwitchesToReducedBlankingWhereTheInputNeedsIt) {
    const MonitorSpecExtractorFromEDID digital(EdidBuilder().build());
    // The last argument allows the change to reduced blanking. Without it the caller gets the
    // plain timing, even if its clock is too high for the input.
    const VideoTiming plain = Edid::timingForMode({1920, 1200, 24, 60}, digital, false);
    EXPECT_EQ(plain.name, "1920x1200 @ 60Hz");
    const VideoTiming adjusted = Edid::timingForMode({1920, 1200, 24, 60}, digital, true);
    EXPECT_EQ(adjusted.name, "1920x1200 @ 60Hz RB CVT");
    EXPECT_TRUE(adjusted.withinSingleLinkClock());
    const MonitorSpecExtractorFromEDID analogue(EdidBuilder().byte(20, 0x0F).build());
    EXPECT_EQ(Edid::timingForMode({1920, 1200, 24, 60}, analogue, true).name, "1920x1200 @ 60Hz");
    // A mode without a known timing gives an invalid one; nothing is computed for it.
    EXPECT_FALSE(Edid::timingForMode({800, 480, 24, 60}, analogue, true).isValid());

    const VideoTimings list = {VideoTiming(1024, 768, 60)};
    EXPECT_EQ(Edid::timingFromList({1024, 768, 32, 60}, list, analogue).name, "1024x768 @ 60Hz");
    // The mode is not in the list, so the lookup falls back to the known timing for it.
    EXPECT_EQ(Edid::timingFromList({1280, 1024, 32, 60}, list, analogue).name, "1280x1024 @ 60Hz");
}

TEST(Edid, ModeListsAndAspectClasses) {
    const VideoTimings list = {VideoTiming(1024, 768, 60), VideoTiming(800, 600, 60),
                               VideoTiming(1024, 768, 60)};
    // The result is sorted by size and the repeated 1024x768 appears once. displayModesFromTimings
    // does the same, but gives each mode at depths 16 and 24.
    EXPECT_EQ(Edid::modesAtDepth(list, 24),
              (DisplayModes{{800, 600, 24, 60}, {1024, 768, 24, 60}}));
    EXPECT_EQ(
        displayModesFromTimings(list),
        (DisplayModes{
            {800, 600, 16, 60}, {800, 600, 24, 60}, {1024, 768, 16, 60}, {1024, 768, 24, 60}}));
    struct Case {
        std::int32_t width, height, aspect;
    };
    // The match is not exact: 1366x768 counts as 16:9, and 52x32, a size in centimetres, as 16:10.
    // Class 0 covers 4:3 but is also the answer for 0x0 and 1x1000, so it does not prove a 4:3
    // shape.
    const Case cases[] = {{1366, 768, 3}, {1280, 1024, 1}, {0, 0, 0},   {1024, 768, 0},
                          {1280, 768, 2}, {1680, 1050, 4}, {52, 32, 4}, {1, 1000, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(aspectRatioClass(c.width, c.height), c.aspect) << c.width << "x" << c.height;
    EXPECT_EQ(aspectRatioName(3), "16:9");
    // Numbers outside the known classes, above or below, give a text and no failed lookup.
    EXPECT_EQ(aspectRatioName(5), "Unknown");
    EXPECT_EQ(aspectRatioName(-1), "Unknown");
}

} // namespace
} // namespace vx::sys
