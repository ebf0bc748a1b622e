#pragma once
// The adapter's frame store as the block stream draws it: the stream's configuration sets the
// picture's size, and every coded tile and raw rectangle is decoded into it. Coded tiles are
// dequantised with the steps of the table slot each block names, run back through the sum and
// difference pyramid and the colour transform; raw rectangles of 32- and 24-bit pixels (blue,
// green, red, then an unused byte for 32 bits) are copied. Throws DecodeError where the stream
// departs from the format.

#include "tools/streamdecode/BlockStreamDecoder.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vx::nazo::vx3::encoder::test {

struct Picture {
    int width = 0;
    int height = 0;
    // Red, green, blue per pixel, rows top down.
    std::vector<std::uint8_t> rgb;

    std::array<std::uint8_t, 3> at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

class DecodedFrameStore {
public:
    void apply(const std::vector<std::uint8_t>& block);
    void applyAll(const std::vector<std::vector<std::uint8_t>>& blocks) {
        for (const auto& block : blocks)
            apply(block);
    }

    const BlockStreamDecoder& stream() const { return stream_; }
    // Black where nothing was drawn; empty before the stream configured a size.
    const Picture& picture() const { return picture_; }
    // Tiles and raw rectangles drawn so far (the stream keeps neither once drawn).
    std::size_t tilesDrawn() const { return tilesDrawn_; }
    std::size_t rectsDrawn() const { return rectsDrawn_; }

private:
    void resize();
    void drawTile(const DecodedTile& tile);
    void drawRect(const DecodedRawRect& rect);
    void put(int x, int y, int r, int g, int b);

    BlockStreamDecoder stream_;
    Picture picture_;
    std::size_t tilesDrawn_ = 0;
    std::size_t rectsDrawn_ = 0;
};

// The samples of one 8 x 8 plane from its 64 dequantised coefficients (row-major output).
std::array<int, 64> inversePyramid(const std::array<int, 64>& coefficients);

} // namespace vx::nazo::vx3::encoder::test
