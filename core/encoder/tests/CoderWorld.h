#pragma once
// The smallest head a tile-group coder writes into: a recording buffer sink writer, plain block
// sinks, the tile encoders of the Pexa family and an adapter model that decodes what arrived.

#include "core/encoder/blocks/DefaultBlockWriterFactory.h"
#include "core/encoder/blocks/StateCommands.h"
#include "core/encoder/codedtile/TileBuffers.h"
#include "core/encoder/profile/Profile.h"
#include "core/encoder/profile/TsTableSelector.h"
#include "core/encoder/quantisers/Quantiser.h"
#include "core/encoder/tables/CodeTable.h"
#include "core/encoder/tests/MemoryBlockSink.h"
#include "core/encoder/tests/RecordingBufferSinkWriter.h"
#include "core/encoder/tests/SharedProfile.h"
#include "core/encoder/tiles/TileEncoderFactory.h"
#include "core/encoder/transform/TileToSkipTransformer.h"
#include "core/pixel/surface/SurfaceFactory.h"
#include "tools/streamdecode/BlockStreamDecoder.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vx::nazo::vx3::encoder::test {

struct CoderWorld {
    CoderWorld()
        : profile(sharedProfile()), selector(std::make_shared<TsTableSelector>(*profile, 8)),
          blocks(writer, false, false, nullptr), tiles(blocks, 0, profile, selector, writer) {
        profile->select(64);
        for (int kind = 0; kind < 5; ++kind)
            makeCodeTableCommand(static_cast<std::uint8_t>(kind), builtInCodeTables()[kind], false)
                ->write(tables);
        selector->select({64}, tables);
    }

    // The tiles the adapter decodes from everything written so far.
    std::vector<DecodedTile> decoded() const {
        BlockStreamDecoder adapter;
        adapter.applyAll(tables.sent);
        adapter.applyAll(writer.blockBytes());
        return adapter.tiles;
    }

    std::shared_ptr<Profile> profile;
    std::shared_ptr<TsTableSelector> selector;
    RecordingBufferSinkWriter writer;
    DefaultBlockWriterFactory blocks;
    TileEncoderFactory tiles;
    MemoryBlockSink tables;
};

// What a tile coded from 64 x 16 pixels (rows `stride` bytes apart, blue in byte 0) decodes to.
struct ExpectedTile {
    std::vector<std::int16_t> coefficients;
    std::vector<std::uint8_t> counts;
};

inline ExpectedTile expectedTile(const Profile& profile, const std::uint8_t* pixels, int stride) {
    TileBuffers buffers;
    transformTile(chooseRgbTransform(0x58524742, stride), pixels, stride,
                  profile.currentQuantisers(), buffers);
    return {std::vector<std::int16_t>(buffers.coefficients(), buffers.coefficients() + 16 * 192),
            std::vector<std::uint8_t>(buffers.counts(), buffers.counts() + 48)};
}

// Where a decoded tile first departs from the expected one, or an empty text.
inline std::string tileDifference(const DecodedTile& tile, const ExpectedTile& expected) {
    for (int b = 0; b < 16; ++b)
        for (int k = 0; k < 3; ++k) {
            const DecodedPlane& plane = tile.planes[b][k];
            for (int p = 0; p < 64; ++p)
                if (plane.coefficients[p] != expected.coefficients[192 * b + 64 * k + p])
                    return "tile " + std::to_string(tile.x) + "," + std::to_string(tile.y) +
                           " block " + std::to_string(b) + " plane " + std::to_string(k) +
                           " position " + std::to_string(p);
            if (plane.trailingZeros != expected.counts[3 * b + k])
                return "count of block " + std::to_string(b);
        }
    return {};
}

// A frame of 32-bit pixels with a surface over it, placed at (x, y) of the target.
struct SourceFrame {
    SourceFrame(std::vector<std::uint8_t> bytes, int w, int h, double x = 0, double y = 0)
        : pixels(std::move(bytes)), width(w), height(h),
          transform(sys::geometry::Transform::translation({x, y})),
          surface(sys::createSurface(pixels.data(), 4 * w, w, h, sys::FourCC("XRGB"), transform)) {}

    std::vector<std::uint8_t> pixels;
    int width;
    int height;
    sys::geometry::Transform transform;
    std::unique_ptr<sys::Surface> surface;
};

} // namespace vx::nazo::vx3::encoder::test
