/*
 * Checks how a monitor description and a mode list become EDID bytes, and that the parser gets the
 * same modes back. makeEdid puts a preferred mode in the first descriptor, then the name and
 * serial text; the other modes go to the established bits, the eight standard slots and at last
 * one VideoTimingBlock extension. That block sorts its requests into detailed timings, CVT codes
 * and standard codes, which share 122 payload bytes. Modes that no form can carry, or that find no
 * room, are left out. The tests look at raw offsets first and then read the result through
 * MonitorSpecExtractorFromEDID.
 */
#include "core/monitor/edid/Edid.h"
#include "core/monitor/edid/MonitorSpecExtractorFromEDID.h"
#include "core/monitor/edid/VideoTimingBlock.h"

#include "core/sys/assert/AssertRecorder.h"
#include "core/sys/errors/Exceptions.h"
#include "os/Testing.h"

#include "core/monitor/tests/EdidFixtures.h"

#include <gtest/gtest.h>

namespace vx::sys {
namespace {

// These values come back in the byte checks: year 2008 is stored as 18 (less 1990) in byte 17,
// week 0 in byte 16, and the serial both as the number 7 and as the text VX-7.
MonitorSpec virtualMonitor(const std::string& name = "Virtual") {
    return MonitorSpec(MonitorIdentity(test::vxtManufacturer, 0x0101, name, {name}), 2008, 0, 7,
                       "VX-7");
}

// Joins the two bytes of a standard timing slot, low byte first, so the width is in the low byte
// and aspect and refresh are in the high one. An unused slot holds 01 01 and reads as 0x0101.
std::uint16_t standardCode(const EdidBytes& bytes, std::size_t slot) {
    return static_cast<std::uint16_t>(bytes[38 + 2 * slot] | bytes[39 + 2 * slot] << 8);
}

TEST(EdidSynthesis, DescriptorsRoundTripThroughTheParser) {
    for (const char* name : {"1920x1080 @ 60Hz VIC 16", "640x480 @ 60Hz", "1360x768 @ 60Hz"}) {
        VideoTiming timing;
        // The rows are looked up by name, so a table row whose name changes leaves timing empty
        // and the assertion after the loop stops the test.
        for (const VideoTiming& row :
             VideoTimings{VideoTiming(1920, 1080, 60), VideoTiming(640, 480, 60),
                          VideoTiming(1360, 768, 60)})
            if (row.name == name)
                timing = row;
        ASSERT_TRUE(timing.isValid()) << name;
        const EdidDescriptor descriptor = Edid::descriptorFromTiming(timing);
        const VideoTiming back = Edid::timingFromDescriptor(descriptor.data());
        EXPECT_EQ(back.horizontal, timing.horizontal) << name;
        EXPECT_EQ(back.vertical, timing.vertical) << name;
        // A descriptor stores the clock in units of 10 kHz, so the last digit is lost: 25175 kHz
        // comes back as 25170.
        EXPECT_EQ(back.pixelClock, timing.pixelClock / 10 * 10) << name;
    }
    // CVT clocks are multiples of 250 kHz, so the 10 kHz unit loses nothing and the whole timings
    // can be compared.
    const VideoTiming cvt = VideoTiming::fromCvt({1440, 900, 60, 1});
    const VideoTiming back = Edid::timingFromDescriptor(Edid::descriptorFromTiming(cvt).data());
    EXPECT_TRUE(back == cvt);
}

TEST(EdidSynthesis, FieldsThatDoNotFitAreReportedAndTruncated) {
    VideoTiming fast = VideoTiming(1920, 1080, 60);
    fast.pixelClock = 700000;
    EXPECT_FALSE(Edid::descriptorCanCarry(fast));
    const os::testing::ScopedSystemRoot root;
    assertion::AssertRecorder asserts;
    const EdidDescriptor descriptor = Edid::descriptorFromTiming(fast);
    EXPECT_EQ(asserts.count(), 1u);
    // 700000 kHz is 70000 units, more than the 65535 two bytes can hold, and the low 16 bits are
    // 70000 - 65536 = 4464. The descriptor is still returned after the recorded assertion, so a
    // caller that must not write a wrong clock has to ask descriptorCanCarry first.
    EXPECT_EQ(descriptor[0] | descriptor[1] << 8, 70000 & 0xFFFF);
    EXPECT_TRUE(Edid::descriptorCanCarry(VideoTiming(1920, 1080, 60)));
}

TEST(EdidSynthesis, EmptyModeListGivesNameSerialAndUnusedSlots) {
    Edid edid;
    makeEdid(edid, virtualMonitor(), {}, {});
    ASSERT_EQ(edid.length(), 128u);
    const EdidBytes& b = edid.bytes();
    EXPECT_EQ(b[24], 0);
    // Without a preferred timing the name (tag 0xFC) takes the first descriptor at 54 and the
    // serial text (0xFF) the second at 72. The last two descriptors, bytes 90 to 125, stay zero.
    EXPECT_EQ(b[54 + 3], 0xFC);
    EXPECT_EQ(b[72 + 3], 0xFF);
    for (std::size_t i = 90; i < 126; ++i)
        EXPECT_EQ(b[i], 0) << i;
    for (std::size_t slot = 0; slot < 8; ++slot)
        EXPECT_EQ(standardCode(b, slot), 0x0101);
    EXPECT_EQ(b[126], 0);
    EXPECT_EQ(b[17], 18);
    EXPECT_EQ(b[16], 0);
    // Bit 7 clear means an analogue input, so the parser does not hold the standard timings of a
    // made EDID to the single-link DVI clock.
    EXPECT_EQ(b[20], 0);
    // 0xFF is the EDID value for a gamma that is not given in this byte.
    EXPECT_EQ(b[23], 0xFF);
    EXPECT_TRUE(Edid::isValid(b));
    const MonitorSpecExtractorFromEDID monitor(edid);
    EXPECT_EQ(monitor.monitorName(), "Virtual");
    EXPECT_EQ(monitor.serialText(), "VX-7");
    EXPECT_EQ(monitor.monitorSpec().serial, 7u);
}

TEST(EdidSynthesis, NamesAreCutToThirteenBytesAndZeroPadded) {
    Edid edid;
    makeEdid(edid, virtualMonitor("A Twenty Char Name.."), {}, {});
    EXPECT_EQ(MonitorSpecExtractorFromEDID(edid).monitorName(), "A Twenty Char");
    makeEdid(edid, virtualMonitor("Short"), {}, {});
    // The text starts 5 bytes into the descriptor and "Short" has 5 letters, so the padding runs
    // from byte 64 to 71. It is zeros, with no line feed after the name.
    for (std::size_t i = 54 + 5 + 5; i < 72; ++i)
        EXPECT_EQ(edid.bytes()[i], 0) << i;
}

TEST(EdidSynthesis, PreferredModeBecomesTheFirstDetailedTiming) {
    Edid edid;
    makeEdid(edid, virtualMonitor(), {{1920, 1080, 32, 60}}, {1920, 1080, 32, 60});
    const EdidBytes& b = edid.bytes();
    EXPECT_EQ(b[24], 0x02);
    // The detailed timing takes the first descriptor, which moves the name from 54 to 72.
    EXPECT_EQ(b[72 + 3], 0xFC);
    const MonitorSpecExtractorFromEDID monitor(edid);
    const VideoTiming preferred = monitor.preferredTiming();
    // The two names differ (one ends in EDID, the other in VIC 16), so equality of timings does
    // not include the name.
    EXPECT_TRUE(preferred == VideoTiming(1920, 1080, 60));
    // The mode is written as a standard code too, beside its detailed timing. 0xD1 is 1920 / 8 -
    // 31 = 209, and 0xC0 is aspect 16:9 with 60 Hz stored as 0.
    EXPECT_EQ(standardCode(b, 0), 0xC0D1);

    // A preferred mode no descriptor can carry (4096 pixels) is left out, not written truncated.
    makeEdid(edid, virtualMonitor(), {}, {4096, 2160, 0, 30});
    EXPECT_EQ(edid.bytes()[24], 0);
    EXPECT_EQ(edid.bytes()[54 + 3], 0xFC);
}

TEST(EdidSynthesis, EstablishedStandardAndOverflowModes) {
    Edid edid;
    makeEdid(edid, virtualMonitor(), {{640, 480, 32, 60}, {1024, 768, 32, 60}}, {});
    // Bit 5 of byte 35 is 640x480 at 60 Hz and bit 3 of byte 36 is 1024x768 at 60 Hz. Modes with
    // an established bit use up no standard slot.
    EXPECT_EQ(edid.bytes()[35], 0x20);
    EXPECT_EQ(edid.bytes()[36], 0x08);
    EXPECT_EQ(standardCode(edid.bytes(), 0), 0x0101);

    // Ten standard-codable modes: eight slots, then two standard codes in a VideoTimingBlock.
    const DisplayModes ten = {{1280, 1024, 0, 60}, {1280, 800, 0, 60},  {1440, 900, 0, 60},
                              {1680, 1050, 0, 60}, {1600, 1200, 0, 60}, {1920, 1200, 0, 60},
                              {1920, 1080, 0, 60}, {1400, 1050, 0, 60}, {1280, 960, 0, 60},
                              {1600, 900, 0, 60}};
    makeEdid(edid, virtualMonitor(), ten, {});
    ASSERT_EQ(edid.length(), 256u);
    const EdidBytes& b = edid.bytes();
    EXPECT_EQ(b[126], 1);
    for (std::size_t slot = 0; slot < 8; ++slot)
        EXPECT_NE(standardCode(b, slot), 0x0101);
    EdidBlock block;
    std::copy(b.begin() + 128, b.begin() + 256, block.begin());
    const VideoTimingBlock vtb(block);
    EXPECT_TRUE(vtb.isValid());
    // Bytes 2, 3 and 4 count the detailed timings, the CVT codes and the standard codes of the
    // block.
    EXPECT_EQ(block[2], 0);
    EXPECT_EQ(block[3], 0);
    EXPECT_EQ(block[4], 2);
    EXPECT_TRUE(Edid::isValid(b));
    // Ten modes at two depths, 16 and 24, make 20.
    EXPECT_EQ(displayModesFromTimings(MonitorSpecExtractorFromEDID(edid).timings()).size(), 20u);

    // 1366 x 768 has neither a standard nor a CVT aspect: a detailed timing in the block.
    makeEdid(edid, virtualMonitor(), {{1366, 768, 0, 60}}, {});
    ASSERT_EQ(edid.length(), 256u);
    EXPECT_EQ(edid.bytes()[128 + 2], 1);
    const VideoTimings timings = MonitorSpecExtractorFromEDID(edid).timings();
    ASSERT_EQ(timings.size(), 1u);
    EXPECT_EQ(timings[0].horizontal.active, 1366);
}

TEST(EdidSynthesis, ModesWithoutTimingsOrEqualToTheLastAreDropped) {
    Edid edid;
    // 800x480 has no timing; 1024x768 twice at 60 Hz collapses; 1024x768 at 75 Hz is established.
    makeEdid(edid, virtualMonitor(),
             {{800, 480, 0, 60}, {1024, 768, 16, 60}, {1024, 768, 32, 60}, {1024, 768, 0, 75}}, {});
    EXPECT_EQ(edid.length(), 128u);
    // 0x0A is bit 3 for 60 Hz and bit 1 for 75 Hz.
    EXPECT_EQ(edid.bytes()[36], 0x0A);
    EXPECT_TRUE(Edid::sameStandardTiming({1024, 768, 16, 60}, {1024, 768, 32, 60}));
    // The comparison goes by timing and ignores the depth; a mode without a timing does not even
    // equal itself.
    EXPECT_FALSE(Edid::sameStandardTiming({800, 480, 0, 60}, {800, 480, 0, 60}));
}

TEST(EdidSynthesis, VideoTimingBlockHoldsSixDetailedTimingsNotSeven) {
    std::vector<CvtRequest> requests;
    // 10:7 and wider, a multiple of 8 each: neither a standard code nor a CVT code.
    for (std::int32_t width = 1000; width < 1056; width += 8)
        requests.push_back({width, 700, 60, 0});
    // The inner handler checks the text and throws again, so that EXPECT_THROW still sees the
    // exception type. Seven detailed timings need 7 x 18 = 126 bytes, four more than the payload
    // has.
    EXPECT_THROW(
        {
            try {
                VideoTimingBlock::generate(requests);
            } catch (const InternalError& error) {
                EXPECT_EQ(error.getText(), L"Unable to generate VideoTimingBlock - Too many modes");
                throw;
            }
        },
        InternalError);
    EXPECT_FALSE(VideoTimingBlock::canHold(requests));
    requests.pop_back();
    EXPECT_TRUE(VideoTimingBlock::canHold(requests));
    const EdidBlock block = VideoTimingBlock::generate(requests);
    EXPECT_EQ(block[2], 6);
    const VideoTimingBlock vtb(block);
    EXPECT_TRUE(vtb.isValid());
    EXPECT_EQ(vtb.timings().size(), 6u);
}

TEST(EdidSynthesis, TheBlockCapacityCountsEachKindOfEntryAtItsSize) {
    // 122 payload bytes: 61 standard codes of 2 bytes fill it.
    std::vector<CvtRequest> requests;
    // 60 to 120 Hz gives 61 requests, all within the 60 to 123 Hz that the six refresh bits of a
    // standard code can express.
    for (std::int32_t refresh = 60; refresh <= 120; ++refresh)
        requests.push_back({1024, 768, refresh, 0});
    EXPECT_TRUE(VideoTimingBlock::canHold(requests));
    EXPECT_EQ(VideoTimingBlock::generate(requests)[4], 61);
    requests.push_back({1600, 1200, 61, 0});
    EXPECT_FALSE(VideoTimingBlock::canHold(requests));
    EXPECT_THROW(VideoTimingBlock::generate(requests), InternalError);
    // A detailed timing takes 18 bytes: 52 codes and one descriptor fit (122), 53 do not.
    requests.resize(52);
    requests.push_back({1000, 700, 60, 0});
    EXPECT_TRUE(VideoTimingBlock::canHold(requests));
    requests.insert(requests.begin(), {1600, 1200, 61, 0});
    EXPECT_FALSE(VideoTimingBlock::canHold(requests));
}

TEST(EdidSynthesis, MoreModesThanTheBlockHoldsDropTheLastOnes) {
    DisplayModes modes;
    // Ten widths from 1000 to 1072 are offered and the first six stay, so the last one kept is
    // 1000 + 5 x 8 = 1040.
    for (std::int32_t width = 1000; width < 1080; width += 8)
        modes.push_back({width, 700, 0, 60});
    Edid edid;
    makeEdid(edid, virtualMonitor(), modes, {});
    ASSERT_EQ(edid.length(), 256u);
    EXPECT_EQ(edid.bytes()[128 + 2], 6);
    const VideoTimings timings = MonitorSpecExtractorFromEDID(edid).timings();
    ASSERT_EQ(timings.size(), 6u);
    EXPECT_EQ(timings.back().horizontal.active, 1040);
}

TEST(EdidSynthesis, VideoTimingBlockSortsRequestsIntoThreeKinds) {
    const std::vector<CvtRequest> requests = {
        {1280, 1024, 60, 0}, // standard code
        {1920, 1080, 50, 0}, // CVT: refresh outside the standard codes' range
        {1920, 1080, 60, 0}, // standard code
        {1366, 768, 60, 0},  // detailed timing
        {1280, 720, 48, 0},  // CVT codes carry no 48 Hz: a detailed timing
    };
    const EdidBlock block = VideoTimingBlock::generate(requests);
    EXPECT_EQ(block[2], 2);
    EXPECT_EQ(block[3], 1);
    EXPECT_EQ(block[4], 2);
    const VideoTimings timings = VideoTimingBlock(block).timings();
    DisplayModes modes = Edid::modesAtDepth(timings, 0);
    // The list is sorted by width, height and refresh rate, so it does not show the order of the
    // entries in the block.
    EXPECT_EQ(modes, (DisplayModes{{1280, 720, 0, 48},
                                   {1280, 1024, 0, 60},
                                   {1366, 768, 0, 60},
                                   {1920, 1080, 0, 50},
                                   {1920, 1080, 0, 60}}));
    EdidBlock wrongVersion = block;
    wrongVersion[1] = 2;
    // The block is sealed again so that its checksum is right and the version byte alone makes it
    // invalid.
    test::sealBlock(wrongVersion.data());
    EXPECT_FALSE(VideoTimingBlock(wrongVersion).isValid());
}

TEST(EdidSynthesis, VideoTimingBlockCountsPastThePayloadAreNotRead) {
    EdidBlock block{};
    block[0] = 0x10;
    block[1] = 0x01;
    block[2] = 0;
    block[3] = 0;
    // 200 codes would need 400 bytes, but 61 fit before the checksum in byte 127. The loop fills
    // those with one code, 0x81 0x80: (129 + 31) x 8 = 1280 wide, 5:4, 60 Hz. Equal entries
    // collapse into one timing, so a code read from past the payload could show up as a second.
    block[4] = 200;
    for (std::size_t i = 5; i < 127; i += 2) {
        block[i] = 0x81;
        block[i + 1] = 0x80;
    }
    test::sealBlock(block.data());
    const VideoTimings timings = VideoTimingBlock(block).timings();
    ASSERT_EQ(timings.size(), 1u);
    EXPECT_EQ(timings[0].name, "1280x1024 @ 60Hz");
}

} // namespace
} // namespace vx::sys
