/*
 * Checks the exact command bytes that NazoDrawing sends for fills, copies, spans, rows and frame
 * control, and how it keeps the shadow cache in step with them. Each test drives a DrawingFixture,
 * whose RecordingConn stores the output by channel; sent() flushes, returns one channel's bytes as
 * hex and clears the record, so successive checks don't mix. Where the bytes matter less than
 * their effect, the recording is run through an AdapterModel and the resulting memory is compared.
 */
#include "core/legacy/device/NazoDrawing.h"
#include "core/legacy/render/DecoderTable.h"
#include "core/legacy/tests/LegacyTestAccess.h"
#include "core/legacy/tests/LegacyTestSupport.h"
#include "core/sys/errors/Exceptions.h"

#include <gtest/gtest.h>

using namespace vx::nazo;
using namespace vx::nazo::test;

namespace drawing_commands_test {

struct DrawingFixture {
    // The members are initialised in declaration order, so link and capabilities have to stay
    // declared ahead of drawing, which is built from them.
    explicit DrawingFixture(std::uint8_t channels = 1, std::size_t transferSize = 0x4000)
        : link(transferSize), capabilities(withChannels(channels)), drawing(link, capabilities),
          cache((1u << 24) + 4, 0) {}

    static NazoCapabilities withChannels(std::uint8_t channels) {
        NazoCapabilities c;
        c.protoEngineChannels = channels;
        c.videoRamEnd = 0x1000000;
        return c;
    }
    std::string sent(std::int32_t channel = 0) {
        // Without the flush, commands still waiting in the writer would be absent from the
        // recording.
        drawing.flush(false, false);
        const std::string text = hexText(link.bytesOf(channel));
        link.clear();
        return text;
    }

    RecordingConn link;
    NazoCapabilities capabilities;
    NazoDrawing drawing;
    std::vector<std::uint8_t> cache;
};

} // namespace drawing_commands_test

using namespace drawing_commands_test;

TEST(DrawingCommands, FillsAreRunLengthCommandsOf256Units) {
    DrawingFixture f;
    f.drawing.setShadow(f.cache.data());
    // The first 256 bytes go out as 0x80 two-byte units under 0x69, and the odd byte left over as
    // a single-byte fill at 0x200. The zero expected at 0x201 shows that the cache is not written
    // past the span.
    f.drawing.fill8(0x100, 257, 0x5A);
    EXPECT_EQ(f.sent(), "AF 69 00 01 00 80 80 5A 5A AF 61 00 02 00 01 01 5A");
    EXPECT_EQ(f.cache[0x100], 0x5A);
    EXPECT_EQ(f.cache[0x200], 0x5A);
    EXPECT_EQ(f.cache[0x201], 0);
    f.drawing.fill8(0x10, 4, 7);
    EXPECT_EQ(f.sent(), "AF 69 00 00 10 02 02 07 07");
    // These bytes already hold 7 from the fill above, yet the command is sent again: a fill,
    // unlike a copy, is not skipped when the shadow matches.
    f.drawing.fill8(0x10, 3, 7);
    EXPECT_EQ(f.sent(), "AF 61 00 00 10 03 03 07");
    // 300 units split into 256, written as 00, and 44 (0x2C), which start 512 bytes later at
    // 0x1200.
    f.drawing.fill16(0x1000, 300, 0xABCD);
    EXPECT_EQ(f.sent(), "AF 69 00 10 00 00 00 AB CD AF 69 00 12 00 2C 2C AB CD");
    EXPECT_EQ(f.cache[0x1000 + 2 * 299], 0xCD) << "host byte order";
    EXPECT_EQ(f.cache[0x1000 + 2 * 300], 0);
}

TEST(DrawingCommands, CopiesChooseTheirUnitAndDirection) {
    DrawingFixture f;
    f.drawing.copy8(0x200, 3, 0x100);
    EXPECT_EQ(f.sent(), "AF 62 00 02 00 03 00 01 00") << "odd length: bytes";
    f.drawing.copy16(0x200, 3, 0x100);
    EXPECT_EQ(f.sent(), "AF 6A 00 02 00 03 00 01 00");
    // The target overlaps the source one byte higher, so the blocks go from the end backwards: 256
    // bytes at 0x1159, 256 at 0x1059, then the first 88 (0x58) at 0x1001. Going forwards, the
    // first block would overwrite source bytes that the next one still has to read.
    f.drawing.copy8(0x1001, 600, 0x1000);
    EXPECT_EQ(f.sent(), "AF 62 00 11 59 00 00 11 58 AF 62 00 10 59 00 00 10 58 "
                        "AF 62 00 10 01 58 00 10 00");
    f.drawing.copy8(0x100, 0, 0x200);
    EXPECT_EQ(f.sent(), "");

    f.drawing.setShadow(f.cache.data());
    f.drawing.copy8(0x300, 16, 0x100);
    EXPECT_EQ(f.sent(), "") << "the shadow already matches";
    // Only byte 5 differs, so the two leading units (four bytes) are skipped and the copy starts
    // at 0x304. Matching units at the tail are not trimmed: all six remaining units are sent.
    f.cache[0x105] = 9;
    f.drawing.copy8(0x300, 16, 0x100);
    EXPECT_EQ(f.sent(), "AF 6A 00 03 04 06 00 01 04") << "matching leading units are skipped";
    EXPECT_EQ(f.cache[0x305], 9);
}

// The cache holds the 24-bit address space and no more: a copy that runs past its end goes on at
// address 0, in the cache as on the board.
TEST(DrawingCommands, CopiesAcrossTheEndOfTheAddressSpaceWrapInTheCache) {
    DrawingFixture f;
    // Drops the fixture's four spare bytes, so the cache ends exactly where the address space
    // does.
    f.cache.resize(1u << 24);
    f.drawing.setShadow(f.cache.data());
    for (std::uint32_t i = 0; i < 16; ++i)
        f.cache[0x100 + i] = static_cast<std::uint8_t>(i + 1);
    // Eight bytes fit below the end, so the copy splits into four units at 0xFFFFF8 and four at
    // address 0, the second part reading from 0x108.
    f.drawing.copy8(0xFFFFF8, 16, 0x100);
    EXPECT_EQ(f.sent(), "AF 6A FF FF F8 04 00 01 00 AF 6A 00 00 00 04 00 01 08");
    EXPECT_EQ(f.cache[0xFFFFFF], 8);
    EXPECT_EQ(f.cache[0x000000], 9);
    EXPECT_EQ(f.cache[0x000007], 16);
    f.drawing.copy8(0x200, 16, 0xFFFFF8);
    f.sent();
    EXPECT_EQ(f.cache[0x207], 8);
    EXPECT_EQ(f.cache[0x20F], 16) << "the source wraps too";
    f.drawing.copy8(0x200, 16, 0xFFFFF8);
    EXPECT_EQ(f.sent(), "") << "an unchanged copy sends nothing, on both sides of the end";
}

TEST(DrawingCommands, FramesFlipWaitsAndTheDecoderTable) {
    DrawingFixture f;
    f.drawing.flush(true, true);
    EXPECT_EQ(hexText(f.link.bytesOf(0)), "AF A0");
    EXPECT_EQ(f.link.endOfBatches(), 1u);
    f.link.clear();
    f.drawing.setBlankingMode(3);
    f.drawing.flush(false, true);
    EXPECT_EQ(hexText(f.link.bytesOf(0)), "") << "no end of frame while blanked";
    f.link.clear();
    // Blanking mode 3 is still set, so it holds back the end of frame but not these waits.
    f.drawing.waitFlip();
    EXPECT_EQ(f.sent(), "AF 40 04 AF 40 08");

    f.drawing.setRenderMode(4, 0);
    // Read without a flush: setRenderMode has to push the table out by itself, on channel 3.
    const std::vector<std::uint8_t> table = f.link.bytesOf(3);
    ASSERT_EQ(table.size(), 8 + decoderTableSize);
    EXPECT_EQ(hexText({table.begin(), table.begin() + 8}),
              "AF E0 " + hexText({decoderTableKey.begin(), decoderTableKey.end()}) + " 02 00");
    f.link.clear();
    f.drawing.setRenderMode(5, 0);
    EXPECT_TRUE(f.link.bytesOf(3).empty()) << "sent once";
    EXPECT_EQ(f.drawing.writer0().channel(), 0);
    AdapterModel model;
    model.execute(table);
    EXPECT_TRUE(model.decoderTableLoaded());
}

TEST(DrawingCommands, DecoderTableGoesInPiecesThroughASmallBuffer) {
    DrawingFixture f(1, 1024);
    f.drawing.setRenderMode(4, 0);
    AdapterModel model;
    // Where the pieces are cut is left open; what counts is that their joined bytes still load as
    // one table.
    model.execute(f.link.bytesOf(3));
    EXPECT_TRUE(model.decoderTableLoaded());
}

TEST(DrawingCommands, SecondChannelCarriesOddQuartersWhileNotBlanked) {
    DrawingFixture one;
    // A quarter is 0x400000 bytes, so 0x400000 opens quarter 1, which is odd, and 0x800000 opens
    // quarter 2, which is even. With one channel, everything stays on writer0.
    EXPECT_EQ(&one.drawing.writerFor(0x400000), &one.drawing.writer0());
    DrawingFixture two(2);
    EXPECT_NE(&two.drawing.writerFor(0x400000), &two.drawing.writer0());
    EXPECT_EQ(&two.drawing.writerFor(0x800000), &two.drawing.writer0());
    two.drawing.setBlankingMode(3);
    EXPECT_EQ(&two.drawing.writerFor(0x400000), &two.drawing.writer0());
    two.drawing.setBlankingMode(0);

    // Rows that cross the quarter boundary go out on the channel of their quarter.
    const std::vector<std::uint16_t> rows(4 * 2, 0x1234);
    // The four rows start at 0x3FF800, 0x3FFC00, 0x400000 and 0x400400, two on each side of the
    // boundary.
    two.drawing.draw16Rows(0x400000 - 0x800, 0x400, 2, 4, rows.data(), 2);
    two.drawing.flush(false, false);
    const std::string channel0 = hexText(two.link.bytesOf(0));
    const std::string channel1 = hexText(two.link.bytesOf(1));
    EXPECT_NE(channel0.find("6B 3F F8 00"), std::string::npos) << channel0;
    EXPECT_NE(channel0.find("6B 3F FC 00"), std::string::npos) << channel0;
    EXPECT_NE(channel1.find("6B 40 00 00"), std::string::npos) << channel1;
    EXPECT_NE(channel1.find("6B 40 04 00"), std::string::npos) << channel1;
}

TEST(DrawingCommands, RenderKindOutsideTheRangeKeepsTheModes) {
    DrawingFixture f;
    EXPECT_EQ(NazoDrawingTestAccess::renderKind(f.drawing), 3u);
    try {
        f.drawing.setRenderMode(6, 0);
        ADD_FAILURE() << "kind 6";
    } catch (const vx::sys::ErrorCodeException& error) {
        EXPECT_EQ(error.getCode(), 6);
    }
    EXPECT_EQ(NazoDrawingTestAccess::renderKind(f.drawing), 3u);
    const std::vector<std::uint8_t> span = {1, 1, 1, 1};
    // The refused call must leave working modes behind as well as the old number, so a span is
    // drawn to prove it.
    f.drawing.draw8Span(0x100, 4, span.data());
    EXPECT_EQ(f.sent(), "AF 63 00 01 00 04 01 01 03");
}

TEST(DrawingCommands, SpansAndRowsWrapAtTheEndOfTheAddressSpace) {
    for (const std::uint32_t kind : {0u, 4u}) {
        DrawingFixture f;
        f.drawing.setShadow(f.cache.data());
        f.drawing.setRenderMode(kind, 0);
        AdapterModel model;
        const std::vector<std::uint16_t> samples = {1, 2, 3, 4, 5, 6};
        // Samples 1 to 3 fill the last six bytes of the address space, and sample 4 lands at
        // address 0.
        f.drawing.draw16Span(0xFFFFFA, 6, samples.data());
        f.drawing.flush(false, false);
        f.link.replayInto(model);
        EXPECT_EQ(model.sampleAt(0xFFFFFE), 3) << kind;
        EXPECT_EQ(model.sampleAt(0x000000), 4) << kind;
        EXPECT_EQ(model.sampleAt(0x000004), 6) << kind;

        const std::vector<std::uint8_t> low = {7, 8, 9, 10, 11, 12};
        // Both source strides are 2 while rows are 4 wide, so the second row starts at the third
        // element: samples 3 to 6 and low bytes 9 to 12. Its 16-bit target is 0xFFFFFC + 0x10,
        // which wraps to 0x00000C.
        f.drawing.draw24Rows(0xFFFFFC, 0x10, 0x800000, 0x10, 4, 2, samples.data(), 2, low.data(),
                             2);
        f.drawing.flush(false, false);
        f.link.replayInto(model);
        EXPECT_EQ(model.sampleAt(0xFFFFFE), 2) << kind;
        EXPECT_EQ(model.sampleAt(0x000002), 4) << kind;
        EXPECT_EQ(model.sampleAt(0x00000C), 3) << kind;
        EXPECT_EQ(model.byteAt(0x800013), 12) << kind;
        EXPECT_EQ(f.cache[0x000002], 4) << kind;
        EXPECT_TRUE(model.equals(0xFFFFF0, f.cache.data() + 0xFFFFF0, 16)) << kind;
        EXPECT_TRUE(model.equals(0, f.cache.data(), 16)) << kind;
    }
}
