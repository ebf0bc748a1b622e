/*
 * Codes rows of tiles by running a kernel over 8 x 8 blocks of 32-bit pixels and passing the
 * results to a sink. A call to encode sends each group through encodeRow with the coder's own sink
 * and gatherer, while other callers of encodeRow bring theirs. For each row it picks the kernel
 * and the quantisers once, then splits the row into an inner rectangle and up to four border
 * strips. The kernel writes a block's planes into the sink's coefficient buffer, quantisation
 * takes them from there and stores the counts, and encodeTile follows once all blocks of the tile
 * are filled.
 */
#include "core/encoder/coders/RgbTileCoder.h"

#include "core/encoder/codedtile/TileBuffers.h"
#include "core/encoder/profile/Profile.h"
#include "core/encoder/tiles/TileSink.h"
#include "core/pixel/geometry/Geometry.h"
#include "core/pixel/surface/Surface.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vx::nazo::vx3::encoder {
namespace {

using sys::geometry::RectL;

// The pixels of the source in frame coordinates: pixel (u, v) of R is at
// base + (v - R.y) stride + 4 (u - R.x).
struct RgbSourceView {
    const std::uint8_t* base = nullptr;
    std::int32_t stride = 0;
    RectL inner;

    // Does no range check, so callers pass only pixels inside R. The casts come before the
    // multiplications so that offsets into a large source are computed at pointer width.
    const std::uint8_t* at(std::int32_t u, std::int32_t v) const {
        return base + static_cast<std::ptrdiff_t>(v - inner.y) * stride +
               static_cast<std::ptrdiff_t>(u - inner.x) * 4;
    }
    bool contains(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) const {
        return x >= inner.x && y >= inner.y && x + w <= inner.x + inner.width &&
               y + h <= inner.y + inner.height;
    }
};

// Truncating division, as the grid arithmetic asks, without wrapping negative extents: the
// number of tiles whose 64 x 16 squares fit from `start` to `end` on a step of `step`.
std::int32_t rgbTilesThatFit(std::int32_t start, std::int32_t end, std::int32_t step,
                             std::int32_t span) {
    // Without this test a strip of 60 pixels would count one tile of 64: (60 - 64) / 64 truncates
    // to 0, and the 1 added below makes it 1.
    if (end - start < span)
        return 0;
    // From 0 to 200 with step and span 64 this gives 136 / 64 + 1 = 3 tiles, the last ending at
    // 192.
    return (end - start - span) / step + 1;
}

// The region whose tiles lie wholly inside R: its corner is R's rounded up to the grid.
RectL rgbAlignedRegion(const RectL& inner, TileSize tile) {
    // With a step of 64, a source starting at x = 70 gives 64 * (133 / 64) = 128, the first grid
    // column not left of it.
    const std::int32_t ax = tile.width * ((inner.x + tile.width - 1) / tile.width);
    const std::int32_t ay = tile.height * ((inner.y + tile.height - 1) / tile.height);
    const std::int32_t columns = rgbTilesThatFit(ax, inner.x + inner.width, tile.width, tileWidth);
    const std::int32_t rows = rgbTilesThatFit(ay, inner.y + inner.height, tile.height, tileHeight);
    if (columns == 0 || rows == 0)
        return {};
    // The extent counts grid steps, not covered pixels, so walking it by the same steps meets just
    // the corners of the tiles that fit.
    return {ax, ay, columns * tile.width, rows * tile.height};
}

// Needs the coefficients that rgbTransformBlock left for the same block, and finds them by the
// same offset. The count of plane k goes to entry block * planesPerBlock + k, narrowed to 8 bits.
void rgbQuantise(TileSink& sink, int block, const QuantiserSet& quantisers) {
    std::int16_t* planes = sink.coefficientBuffer() + block * coefficientsPerBlock;
    std::uint8_t* counts = sink.countArray() + block * planesPerBlock;
    for (int k = 0; k < planesPerBlock; ++k)
        counts[k] = static_cast<std::uint8_t>(
            quantisers.plane[k]->quantise(planes + k * coefficientsPerPlane));
}

void rgbTransformBlock(const TileToSkipTransformer& kernel, const std::uint8_t* pixels, int stride,
                       TileSink& sink, int block) {
    std::int16_t* planes = sink.coefficientBuffer() + block * coefficientsPerBlock;
    kernel(pixels, stride, planes, planes + coefficientsPerPlane,
           planes + 2 * coefficientsPerPlane);
}

} // namespace

RgbTileCoder::RgbTileCoder(std::shared_ptr<Profile> profile, std::unique_ptr<TileSink> encoder,
                           RgbKernelChooser chooser,
                           std::unique_ptr<encoderstats::StatsGatherer> gatherer)
    : profile_(std::move(profile)), encoder_(std::move(encoder)), chooser_(std::move(chooser)),
      gatherer_(std::move(gatherer)) {}

RgbTileCoder::~RgbTileCoder() = default;

void RgbTileCoder::setPacking(int format) {
    if (format != 2)
        throw std::runtime_error("Packing not supported");
}

// The rectangle's place and size are not kept: the last non-empty fill sets one colour for every
// pixel outside the source.
void RgbTileCoder::fill(const RectL& rect, std::uint32_t colour) {
    if (rect.width >= 1 && rect.height >= 1)
        fillColour_ = colour;
}

void RgbTileCoder::selectChannel(int channel) {
    encoder_->selectChannel(channel);
}

void RgbTileCoder::encode(const std::vector<TileGroup>& groups, TileSize tile) {
    for (const TileGroup& group : groups)
        encodeRow(group, tile, *encoder_, *gatherer_);
}

void RgbTileCoder::encodeRow(const TileGroup& row, TileSize tile, TileSink& encoder,
                             encoderstats::StatsGatherer& gatherer) {
    if (row.sources.empty() || row.sources.front().source == nullptr)
        return;
    // The steps are divisors in rgbAlignedRegion and loop increments in walk, so 0 would divide by
    // zero. Throwing here, before groupStarted, leaves no group open in the gatherer.
    if (tile.width < 1 || tile.height < 1)
        throw std::invalid_argument("tile grid step below 1");
    const sys::Surface& surface = *row.sources.front().source;
    const sys::pixel::ConstFrameBuffer& buffer = surface.frameBuffer();
    RgbSourceView view{buffer.data, buffer.pitch, sys::geometry::innerRect(surface.bounds())};
    // The OR lets one number show the alignment of both values, since a low bit set in either
    // stays set. Stride 256 with first column 3 gives 256 | 12 = 268, which is no multiple of 16.
    const TileToSkipTransformer kernel =
        chooser_(buffer.format.value(), view.stride | (4 * view.inner.x));
    const QuantiserSet quantisers = profile_->currentQuantisers();
    gatherer.groupStarted(row, tile, &encoder);

    // In place: every block of the tile lies inside R.
    auto codeInner = [&](std::int32_t x, std::int32_t y) {
        for (int b = 0; b < blocksPerTile; ++b) {
            // Blocks run in rows of eight: block 11 starts at (x + 24, y + 8).
            rgbTransformBlock(kernel, view.at(x + 8 * (b % 8), y + 8 * (b / 8)), view.stride,
                              encoder, b);
            rgbQuantise(encoder, b, quantisers);
        }
        encoder.encodeTile(x, y);
    };
    // Border tiles: blocks outside R come from the fill colour, partly covered blocks from a
    // copy of their covered part over it.
    std::uint32_t padded[64];
    auto codeBorder = [&](std::int32_t x, std::int32_t y) {
        for (int b = 0; b < blocksPerTile; ++b) {
            const std::int32_t bx = x + 8 * (b % 8), by = y + 8 * (b / 8);
            if (view.contains(bx, by, 8, 8)) {
                rgbTransformBlock(kernel, view.at(bx, by), view.stride, encoder, b);
            } else {
                // The buffer is shared by all border blocks, so it is refilled each time to remove
                // the previous block's pixels. A block with no covered rows stays entirely in the
                // fill colour.
                std::fill(std::begin(padded), std::end(padded), fillColour_);
                const RectL covered = sys::geometry::intersect({bx, by, 8, 8}, view.inner);
                // If the source ends at x = 100, the block at bx = 96 copies 4 pixels, 16 bytes,
                // per row, and its last four columns keep the fill colour.
                for (std::int32_t v = covered.y; v < covered.y + covered.height; ++v)
                    std::memcpy(&padded[(v - by) * 8 + (covered.x - bx)], view.at(covered.x, v),
                                static_cast<std::size_t>(covered.width) * 4);
                // The buffer's stride is 8 pixels of 4 bytes, not the source's.
                rgbTransformBlock(kernel, reinterpret_cast<const std::uint8_t*>(padded), 32,
                                  encoder, b);
            }
            rgbQuantise(encoder, b, quantisers);
        }
        encoder.encodeTile(x, y);
    };
    // Steps start at the strip's own corner, so border and inner tiles share one grid only when
    // the row's rectangle starts on that grid.
    auto walk = [&](const RectL& strip, auto&& code) {
        for (std::int32_t y = strip.y; y < strip.y + strip.height; y += tile.height)
            for (std::int32_t x = strip.x; x < strip.x + strip.width; x += tile.width)
                code(x, y);
    };

    const RectL inner = sys::geometry::intersect(row.rect, rgbAlignedRegion(view.inner, tile));
    if (sys::geometry::isEmpty(inner)) {
        walk(row.rect, codeBorder);
        gatherer.groupEnded();
        return;
    }
    const RectL& g = row.rect;
    // The strips above and below take the full width, those at the sides only the inner height, so
    // no tile is coded twice. For a row 256 wide from x = 0, step 64 and a source from x = 10 to
    // 210 that covers the row's height, inner spans 64 to 192, left 0 to 64 and right 192 to 256.
    const RectL above{g.x, g.y, g.width, inner.y - g.y};
    const RectL below{g.x, inner.y + inner.height, g.width,
                      g.y + g.height - inner.y - inner.height};
    const RectL left{g.x, inner.y, inner.x - g.x, inner.height};
    const RectL right{inner.x + inner.width, inner.y, g.x + g.width - inner.x - inner.width,
                      inner.height};
    // Borders go first, so tiles reach the sink out of raster order: in the example above at x =
    // 0, 192, 64, 128.
    for (const RectL& strip : {above, below, left, right})
        if (!sys::geometry::isEmpty(strip))
            walk(strip, codeBorder);
    walk(inner, codeInner);
    gatherer.groupEnded();
}

} // namespace vx::nazo::vx3::encoder
