#pragma once
// A frame of a small source picture as the encoder's block writer and tile encoder write it:
// the bytes a head's stream receives, for tests that decode them again.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "tools/streamdecode/DecodedFrameStore.h"

namespace vx::nazosim::test {

constexpr int Width = 128;
constexpr int Height = 32;

// Blue, green, red, unused per pixel, Width x Height.
struct Source {
    explicit Source(const std::function<std::array<int, 3>(int, int)>& colour);
    std::vector<std::uint8_t> pixels;
};

// The bytes the head's endpoint receives for one frame of the source at the quality.
std::vector<std::uint8_t> encodedFrame(const Source& source, std::uint8_t quality);

// A tile of the source (at a multiple of 64 x 16) sent for a position of the picture.
struct Placement {
    int sourceX = 0, sourceY = 0;
    int x = 0, y = 0;
};

// One frame of a picture of any size made of tiles of the source, in the order given.
std::vector<std::uint8_t> encodedTiles(const Source& source, std::uint8_t quality, int width,
                                       int height, const std::vector<Placement>& placements);

// The same for pixels laid out as the source's, `stride` bytes a row, with the adapter's frame
// pages `pageBytes` apart (room for one frame of the picture).
std::vector<std::uint8_t> encodedPixelTiles(const std::uint8_t* pixels, int stride,
                                            std::uint8_t quality, int width, int height,
                                            const std::vector<Placement>& placements,
                                            std::uint32_t pageBytes);

// The largest difference of any component between the picture and the source.
int largestDifference(const nazo::vx3::encoder::test::Picture& picture, const Source& source);

} // namespace vx::nazosim::test
