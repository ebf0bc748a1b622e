/*
 * Codes generated frames tile by tile and compares the size and hash of everything sent with
 * stored values, once for each supported CPU path. Each pin and path pair gets a fresh harness,
 * whose sent blocks are folded into one hash in sending order. The frame depends on the pin alone,
 * so it is made once and shared by the paths.
 */
#include "core/encoder/tests/CpuPath.h"
#include "core/encoder/tests/TileContent.h"
#include "core/encoder/tests/TileHarness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vx::nazo::vx3::encoder {
namespace {

using namespace vx::nazo::vx3::encoder::test;

// FNV-1a over every byte sent, so that a whole frame's output is pinned by one number.
std::uint64_t fnv1a(std::uint64_t hash, const std::vector<std::uint8_t>& bytes) {
    // The running hash comes in as an argument, so hashing blocks one after another equals hashing
    // their concatenation. Block boundaries therefore do not show in the result.
    for (std::uint8_t b : bytes)
        hash = (hash ^ b) * 0x100000001B3ull;
    return hash;
}

struct Output {
    std::size_t bytes;
    std::uint64_t hash;
    bool operator==(const Output&) const = default;
};

// Holds one coder setting and the output expected from it. Two rows may share a size and still
// differ in hash, as Gradient at 255 does: 8688 bytes in both code styles, with different bits.
struct PinnedFrame {
    Content content;
    std::uint8_t quality;
    bool canonical;
    // The plain path quantises step 2 on odd positive values one higher than the vector paths.
    Output plain;
    // Expected on every path but `Plain`. It departs from `plain` in two rows, Noise and Random at
    // quality 255, for example 16890 bytes against 16952.
    Output vector;
};

// The coded bytes of a 256 x 32 frame (eight tiles) of each content, as this coder first produced
// them. The coder may get faster; what it sends must not change.
const PinnedFrame pinnedFrames[] = {
    {Content::Flat, 128, true, {544, 0x20C8171050068B35ull}, {544, 0x20C8171050068B35ull}},
    {Content::Gradient, 128, true, {3858, 0x351989CD9948B527ull}, {3858, 0x351989CD9948B527ull}},
    {Content::Gradient, 255, true, {8688, 0x2B52FD96BF21B113ull}, {8688, 0x2B52FD96BF21B113ull}},
    {Content::Gradient, 255, false, {8688, 0xA72EEC59A1A04C9Cull}, {8688, 0xA72EEC59A1A04C9Cull}},
    {Content::Text, 128, true, {4262, 0xA6C698F915F40703ull}, {4262, 0xA6C698F915F40703ull}},
    {Content::Text, 255, false, {5148, 0x40E0E8858F250972ull}, {5148, 0x40E0E8858F250972ull}},
    {Content::Noise, 128, true, {7866, 0xDCE5E321321A0686ull}, {7866, 0xDCE5E321321A0686ull}},
    {Content::Noise, 128, false, {7866, 0x8670263A08576A89ull}, {7866, 0x8670263A08576A89ull}},
    {Content::Noise, 255, true, {16952, 0x740660E45CC7C9D5ull}, {16890, 0xCD17B89EE80FB19Dull}},
    {Content::Random, 128, true, {13994, 0x3428C5512239273Cull}, {13994, 0x3428C5512239273Cull}},
    {Content::Random, 255, false, {25188, 0x5E3724D25CDE5ECBull}, {25156, 0x9E24527FD573D28Full}},
};

Output codeFrame(const PinnedFrame& pin, const std::vector<std::uint8_t>& frame) {
    constexpr int width = 256, height = 32, stride = width * 4;
    TileHarness harness(pin.quality, pin.canonical, pin.canonical);
    // Tiles go row by row, and this order is part of the pinned hash. The tile at (64, 16) starts
    // at byte 16 * 1024 + 64 * 4 = 16640.
    for (int y = 0; y < height; y += tileHeight)
        for (int x = 0; x < width; x += tileWidth)
            EXPECT_TRUE(harness.code(frame.data() + y * stride + x * 4, stride,
                                     static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y),
                                     1));
    // The hash starts from the usual 64-bit FNV offset basis; another start would change every
    // pinned value.
    Output output{0, 0xCBF29CE484222325ull};
    for (const std::vector<std::uint8_t>& block : harness.sink.sent) {
        output.bytes += block.size();
        output.hash = fnv1a(output.hash, block);
    }
    return output;
}

TEST(CodedTileBytes, FramesOfEveryContentCodeToThePinnedBytesOnEveryPath) {
    for (const PinnedFrame& pin : pinnedFrames) {
        const std::vector<std::uint8_t> frame = makeFrame(pin.content, 256, 32, 2024);
        for (CpuPath path : supportedCpuPaths()) {
            // Must be in place before `codeFrame` builds its harness, and lives to the end of the
            // iteration, so that set-up and coding both run under the chosen path.
            const ScopedCpuPath scoped(path);
            const Output expected = path == CpuPath::Plain ? pin.plain : pin.vector;
            const Output output = codeFrame(pin, frame);
            EXPECT_EQ(output.bytes, expected.bytes)
                << nameOf(pin.content) << " q" << int{pin.quality} << " " << nameOf(path);
            // Prints the hash that was got, in hex, since the comparison itself yields only true
            // or false.
            EXPECT_TRUE(output == expected)
                << nameOf(pin.content) << " q" << int{pin.quality} << " " << nameOf(path)
                << ": hash " << std::hex << output.hash;
        }
    }
}

} // namespace
} // namespace vx::nazo::vx3::encoder
