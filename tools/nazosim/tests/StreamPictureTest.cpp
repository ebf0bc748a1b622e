// A frame written by the encoder's block writer and tile encoder, received as the bytes of a
// head's stream endpoint, and decoded into the picture it was coded from.
#include "core/sys/assert/AssertRecorder.h"
#include "tools/nazosim/HeadStream.h"
#include "tools/nazosim/tests/EncodedFrame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

namespace vx::nazosim {

using namespace test;

TEST(StreamPicture, BlocksOfOneColourDecodeExactly) {
    sys::assertion::AssertRecorder asserts;
    const Source source([](int x, int y) {
        const int block = (y / 8) * 16 + x / 8;
        return std::array<int, 3>{(block * 37) % 256, (block * 91 + 40) % 256, 255 - block * 3};
    });
    HeadStream head;
    const auto bytes = encodedFrame(source, 255);
    // In uneven pieces, as transfers arrive.
    for (std::size_t at = 0; at < bytes.size(); at += 777)
        head.receive(bytes.data() + at, std::min<std::size_t>(777, bytes.size() - at));
    EXPECT_EQ(head.badBlocks(), 0u) << head.lastError();
    ASSERT_EQ(head.picture().width, Width);
    ASSERT_EQ(head.picture().height, Height);
    EXPECT_EQ(head.store().tilesDrawn(), 4u);
    EXPECT_EQ(largestDifference(head.picture(), source), 0);
    EXPECT_EQ(asserts.count(), 0u);
}

TEST(StreamPicture, AGradientDecodesCloseToTheSource) {
    sys::assertion::AssertRecorder asserts;
    const Source source([](int x, int y) {
        return std::array<int, 3>{x * 2, y * 8, (x + y) % 256};
    });
    for (const std::uint8_t quality : {255, 128}) {
        HeadStream head;
        const auto bytes = encodedFrame(source, quality);
        head.receive(bytes.data(), bytes.size());
        EXPECT_EQ(head.badBlocks(), 0u) << head.lastError();
        EXPECT_LE(largestDifference(head.picture(), source), quality == 255 ? 6 : 24)
            << "quality " << int{quality};
    }
}

// The frame decoded block by block without drawing threads and with them: both must draw the
// same picture.
void expectTheSerialPicture(const std::vector<std::uint8_t>& bytes, std::size_t tiles, int width,
                            int height) {
    nazo::vx3::encoder::test::DecodedFrameStore serial;
    nazo::vx3::encoder::test::DecodedFrameStore threaded(3);
    for (std::size_t at = 0; at + 2 <= bytes.size();) {
        const std::size_t length = bytes[at] | bytes[at + 1] << 8;
        const std::vector<std::uint8_t> block(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                              bytes.begin() +
                                                  static_cast<std::ptrdiff_t>(at + 2 + length));
        serial.apply(block);
        threaded.apply(block);
        at += 2 + length;
    }
    EXPECT_EQ(serial.tilesDrawn(), tiles);
    EXPECT_EQ(threaded.tilesDrawn(), tiles);
    ASSERT_EQ(threaded.picture().width, width);
    ASSERT_EQ(threaded.picture().height, height);
    EXPECT_TRUE(threaded.picture().rgb == serial.picture().rgb);
}

const Source& crossedSource() {
    static const Source source([](int x, int y) {
        return std::array<int, 3>{(x * 5 + y * 3) % 256, (x * y) % 256, (255 - x * 2 + y) % 256};
    });
    return source;
}

// Tiles over tiles drawn before them in the same frame, some only a few pixels aside, some over
// the picture's edge: the drawing threads must give the picture the port's thread alone draws.
TEST(StreamPicture, DrawingThreadsDrawThePictureOfTheSerialDecoder) {
    sys::assertion::AssertRecorder asserts;
    constexpr int PictureWidth = 512;
    constexpr int PictureHeight = 96;
    std::vector<Placement> placements;
    for (int y = 0; y < PictureHeight; y += 16) {
        for (int x = 0; x < PictureWidth; x += 64)
            placements.push_back({x % 128, y % 32, x, y});
    }
    for (int i = 0; i < 40; ++i) {
        // Each over one sent a little before it, so that both are queued together.
        const Placement& under = placements[placements.size() - 3];
        placements.push_back({(i % 2) * 64, (i / 2 % 2) * 16,
                              std::min(under.x + 8 * (i % 5) + 3, PictureWidth - 24),
                              under.y + (i % 3) * 5});
    }
    placements.push_back(placements.front());
    expectTheSerialPicture(
        encodedTiles(crossedSource(), 128, PictureWidth, PictureHeight, placements),
        placements.size(), PictureWidth, PictureHeight);
    EXPECT_EQ(asserts.count(), 0u);
}

// More tiles over the same few places than the drawing threads hold at once, each of a different
// part of the source, and between them tiles that straddle those places: every place must end as
// the last tile over it in the stream left it.
TEST(StreamPicture, TilesOverTheSamePixelsAreDrawnInStreamOrder) {
    sys::assertion::AssertRecorder asserts;
    constexpr int PictureWidth = 192;
    constexpr int PictureHeight = 48;
    std::vector<Placement> placements;
    for (int i = 0; i < 1200; ++i) {
        const int x = i % 7 == 0 ? 32 + i % 3 * 8 : (i % 3) * 64;
        const int y = i % 5 == 0 ? 8 : (i / 3 % 3) * 16;
        placements.push_back({(i / 9 % 2) * 64, (i / 18 % 2) * 16, x, y});
    }
    expectTheSerialPicture(
        encodedTiles(crossedSource(), 128, PictureWidth, PictureHeight, placements),
        placements.size(), PictureWidth, PictureHeight);
    EXPECT_EQ(asserts.count(), 0u);
}

TEST(StreamPicture, ABrokenBlockIsCountedAndTheNextOnesStillDraw) {
    const Source source([](int, int) { return std::array<int, 3>{200, 100, 50}; });
    auto bytes = encodedFrame(source, 255);
    const std::uint8_t broken[] = {1, 0, 0x77};
    bytes.insert(bytes.begin(), std::begin(broken), std::end(broken));
    HeadStream head;
    head.receive(bytes.data(), bytes.size());
    EXPECT_EQ(head.badBlocks(), 1u);
    EXPECT_EQ(largestDifference(head.picture(), source), 0);
}

TEST(StreamPicture, ATileWhoseCodingIsWrongIsCountedAndTheOthersStillDraw) {
    const Source source([](int x, int) { return std::array<int, 3>{x, 100, 50}; });
    auto bytes = encodedFrame(source, 255);
    // The first coded tile's reserved header field set: only its decoding, on a drawing
    // thread, can tell.
    std::size_t at = 0;
    while (at + 3 <= bytes.size() && bytes[at + 2] != 0x01)
        at += 2 + (bytes[at] | bytes[at + 1] << 8);
    ASSERT_LT(at + 16, bytes.size());
    bytes[at + 8] = 1;
    HeadStream head;
    head.receive(bytes.data(), bytes.size());
    EXPECT_EQ(head.badBlocks(), 1u);
    EXPECT_NE(head.lastError().find("reserved"), std::string::npos) << head.lastError();
    EXPECT_EQ(head.store().tilesDrawn(), 3u);
}

} // namespace vx::nazosim
