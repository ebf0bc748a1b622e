#include "core/entry/gpu/ChangedTiles.h"

#include <gtest/gtest.h>

#include <vector>

namespace vx::tk::gpu {
namespace {

// A mapped frame as a device may hand it out: rows farther apart than the pixels need, the bytes
// between them holding whatever the device left there, and nothing after the last row's last
// pixel, so that a read past it is caught.
class PaddedFrame {
public:
    PaddedFrame(std::uint32_t width, std::uint32_t height, std::uint32_t padding,
                std::uint8_t paddingFill)
        : pitch_(width * 4 + padding),
          bytes_(std::size_t{pitch_} * (height - 1) + width * 4, paddingFill) {
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x)
                for (std::uint32_t channel = 0; channel < 4; ++channel)
                    at(x, y, channel) = static_cast<std::uint8_t>(x * 7 + y * 3 + channel);
    }
    std::uint8_t& at(std::uint32_t x, std::uint32_t y, std::uint32_t channel) {
        return bytes_[std::size_t{y} * pitch_ + x * 4 + channel];
    }
    FramePixels pixels() const { return {bytes_.data(), pitch_}; }

private:
    std::uint32_t pitch_;
    std::vector<std::uint8_t> bytes_;
};

struct Change {
    std::uint32_t x, y, channel;
};

// 150 x 70 pixels: 3 x 2 tiles, the right column 22 pixels wide (88 bytes a row: one 64-byte
// step, one 16-byte block and two pixels byte by byte), the bottom row 6 pixels high. The two
// frames have different pitches, neither a multiple of 16, and different bytes between rows.
TEST(ChangedTiles, FindExactlyTheTilesWithAChangedByte) {
    struct Case {
        const char* what;
        std::vector<Change> changes;
        TileList tiles;
    };
    const Case cases[] = {
        {"nothing", {}, {}},
        {"the last byte of a whole tile", {{63, 63, 3}}, {0}},
        {"the first byte of the tile after it", {{64, 0, 0}}, {1}},
        {"the right tile's first 64 bytes", {{129, 10, 0}}, {2}},
        {"the right tile's 16-byte block", {{144, 20, 1}}, {2}},
        {"the last byte of the right tile's row", {{149, 63, 3}}, {2}},
        {"the first pixel of the bottom row", {{0, 64, 0}}, {3}},
        {"one channel of one pixel", {{100, 66, 2}}, {4}},
        {"the frame's last byte", {{149, 69, 3}}, {5}},
        {"several tiles, one of them twice",
         {{5, 5, 0}, {6, 6, 0}, {140, 1, 1}, {70, 69, 0}},
         {0, 2, 4}},
        {"every tile's last pixel",
         {{63, 63, 0}, {127, 63, 0}, {149, 63, 0}, {63, 69, 0}, {127, 69, 0}, {149, 69, 0}},
         {0, 1, 2, 3, 4, 5}},
    };
    const TileGrid grid{150, 70};
    for (const Case& c : cases) {
        PaddedFrame current(150, 70, 36, 0xEE);
        const PaddedFrame previous(150, 70, 68, 0x11);
        for (const Change& change : c.changes)
            current.at(change.x, change.y, change.channel) ^= 0x01;
        TileList tiles;
        appendChangedTiles(grid, 150, 70, current.pixels(), previous.pixels(), tiles);
        EXPECT_EQ(tiles, c.tiles) << c.what;
    }
}

// A surface smaller than the configured frame (100 x 66 of 150 x 70): only its own pixels are
// read, the tiles wholly outside it are left out, and a tile keeps its index in the frame's grid.
TEST(ChangedTiles, LeaveOutTheTilesBeyondASmallerSurface) {
    struct Case {
        const char* what;
        Change change;
        TileList tiles;
    };
    const Case cases[] = {
        {"the surface's first byte", {0, 0, 0}, {0}},
        {"the last byte of its first row", {99, 0, 3}, {1}},
        {"its last byte", {99, 65, 3}, {4}},
    };
    const TileGrid grid{150, 70};
    for (const Case& c : cases) {
        PaddedFrame current(100, 66, 4, 0xEE);
        const PaddedFrame previous(100, 66, 0, 0x11);
        current.at(c.change.x, c.change.y, c.change.channel) ^= 0x80;
        TileList tiles;
        appendChangedTiles(grid, 100, 66, current.pixels(), previous.pixels(), tiles);
        EXPECT_EQ(tiles, c.tiles) << c.what;
    }
}

} // namespace
} // namespace vx::tk::gpu
