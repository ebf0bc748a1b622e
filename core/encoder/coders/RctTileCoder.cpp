/*
 * Codes changed tiles from a planar frame of 16-bit samples, one brightness plane and two
 * colour-difference planes. encode takes each group in bands: the damaged parts of the sources are
 * converted into the frame first, then codeTile transforms and quantises each tile from the frame
 * into the sink's buffers and has the sink encode it. The frame persists between calls, so the
 * undamaged pixels of a tile come from what earlier calls left there. setSize has to give the
 * frame its size before tiles can be coded.
 */
#include "core/encoder/coders/RctTileCoder.h"

#include "core/encoder/codedtile/TileBuffers.h"
#include "core/encoder/profile/Profile.h"
#include "core/encoder/tiles/TileSink.h"
#include "core/pixel/copy/PixelCopyFactory.h"
#include "core/pixel/geometry/Geometry.h"
#include "core/pixel/geometry/PixelRounding.h"
#include "core/pixel/surface/Surface.h"
#include "core/sys/assert/Assert.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace vx::nazo::vx3::encoder {
using sys::geometry::RectL;
using sys::geometry::Transform;

// The kernel is chosen through the member profile_, since the parameter has been moved from by
// then; this needs profile_ to be declared ahead of kernel_ in the class.
RctTileCoder::RctTileCoder(std::shared_ptr<Profile> profile, std::unique_ptr<TileSink> encoder,
                           const PlaneTransformFactory& kernels,
                           std::unique_ptr<encoderstats::StatsGatherer> gatherer)
    : profile_(std::move(profile)), encoder_(std::move(encoder)),
      kernel_(kernels(profile_->reductionFlag() ? ThirdPassReduction::Reduced
                                                : ThirdPassReduction::Plain)),
      gatherer_(std::move(gatherer)) {
    frame_.format = sys::FourCC("JRCT");
}

RctTileCoder::~RctTileCoder() = default;

void RctTileCoder::setSize(std::int32_t width, std::int32_t height) {
    if (width < 0 || height < 0)
        throw std::invalid_argument("negative frame size");
    const std::size_t count =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    // The width is compared as well, because 128 x 64 and 64 x 128 have the same count but
    // different row lengths. An unchanged size keeps the samples.
    if (count == sampleCount_ && width == frame_.width)
        return;
    // Zeroed by calloc: a large block comes from the system already clear, and its pages are
    // made only when first written. A head that codes straight from its RGB surfaces never
    // writes them, and clearing 50 MB at a 3840 x 2160 mode set cost more than coding frames.
    samples_.reset();
    // Zero until the new block exists, so that repeating the call after a failed allocation tries
    // again instead of returning early above.
    sampleCount_ = 0;
    if (count > 0) {
        samples_.reset(static_cast<std::int16_t*>(std::calloc(count, sizeof(std::int16_t))));
        if (!samples_)
            throw std::bad_alloc();
    }
    sampleCount_ = count;
    frame_.data = reinterpret_cast<std::uint8_t*>(samples_.get());
    frame_.pitch = 2 * width;
    frame_.width = width;
    frame_.height = height;
}

// The three planes follow each other without gaps, width x height samples apart: in a 64 x 32
// frame they start at samples 0, 2048 and 4096.
const std::int16_t* RctTileCoder::plane(int k) const {
    return samples_.get() + static_cast<std::size_t>(k) * frame_.width * frame_.height;
}

void RctTileCoder::fill(const RectL& rect, std::uint32_t colour) {
    const RectL clipped = sys::geometry::intersect(rect, {0, 0, frame_.width, frame_.height});
    if (clipped.width <= 0)
        return;
    const int r = static_cast<int>((colour >> 16) & 0xFF),
              g = static_cast<int>((colour >> 8) & 0xFF), b = static_cast<int>(colour & 0xFF);
    // The same colour split as the planes hold: white gives 255, 0, 0 and pure red gives 63, 255,
    // 0. The differences run from -255 to 255, so they need signed samples wider than a byte.
    const std::int16_t values[3] = {static_cast<std::int16_t>((2 * g + b + r) >> 2),
                                    static_cast<std::int16_t>(r - g),
                                    static_cast<std::int16_t>(b - g)};
    for (int k = 0; k < 3; ++k) {
        std::int16_t* start = const_cast<std::int16_t*>(plane(k));
        for (std::int32_t v = clipped.y; v < clipped.y + clipped.height; ++v)
            std::fill_n(start + static_cast<std::size_t>(v) * frame_.width + clipped.x,
                        clipped.width, values[k]);
    }
}

void RctTileCoder::selectChannel(int channel) {
    encoder_->selectChannel(channel);
}

void RctTileCoder::encode(const std::vector<TileGroup>& groups, TileSize tile) {
    for (const TileGroup& group : groups)
        encodeRow(group, tile, *encoder_, *gatherer_);
}

struct RctTileCoder::Converter {
    // Points into the row's source list, which must outlive the converter.
    const TileGroupSource* source;
    std::unique_ptr<sys::PixelCopyFunction> copy;
    // A plain enlargement or reduction: converted at the source's resolution, then sampled.
    bool scaled = false;
};

RctTileCoder::Converter RctTileCoder::makeConverter(const TileGroupSource& source) const {
    const Transform& t = source.transform;
    const sys::FourCC from = source.source->frameBuffer().format;
    const bool unit = std::abs(t.a - 1) < sys::geometry::pixelSnapTolerance &&
                      std::abs(t.d - 1) < sys::geometry::pixelSnapTolerance;
    // Turns and flips keep the copy function's own sampling, which follows them.
    if (t.b == 0 && t.c == 0 && t.a > 0 && t.d > 0 && !unit)
        return {&source, sys::createPixelCopyFunction(from, frame_.format, Transform::identity()),
                true};
    return {&source, sys::createPixelCopyFunction(from, frame_.format, source.transform), false};
}

// Works in two steps: the source pixels behind the damaged part are converted to a planar image of
// the source's own size, borrowed from the pool, and the frame samples are then picked from it by
// nearest position.
void RctTileCoder::convertScaled(const Converter& converter, const RectL& damaged) {
    const sys::pixel::ConstFrameBuffer& source = converter.source->source->frameBuffer();
    const Transform& t = converter.source->transform;
    const Transform back = Transform::inverse(t);
    // Frame samples with no source pixel behind them keep their values.
    const RectL part = sys::geometry::intersect(
        damaged, sys::geometry::transformRect(t, {0, 0, source.width, source.height}));
    if (part.width <= 0 || part.height <= 0)
        return;
    const RectL sourcePart = sys::geometry::intersect(sys::geometry::transformRect(back, part),
                                                      {0, 0, source.width, source.height});
    if (sourcePart.width <= 0 || sourcePart.height <= 0)
        return;
    const std::shared_ptr<Pool::Buffer> buffer = pool_.acquire();
    const std::size_t samples = static_cast<std::size_t>(source.width) * source.height;
    // Three planes of two-byte samples make 6 bytes per pixel. The buffer only grows, and outside
    // sourcePart it may still hold samples of an earlier use.
    if (buffer->size() < samples * 6)
        buffer->resize(samples * 6);
    sys::pixel::FrameBuffer planar{buffer->data(), 2 * source.width, source.width, source.height,
                                   frame_.format};
    converter.copy->copy(source, planar, sourcePart);

    // The part's corner in the source in 16.16 fixed point, its fraction kept: a part that begins
    // inside a source pixel samples as the whole frame would, so neighbouring parts meet without
    // a seam.
    const sys::geometry::Point corner = Transform::apply(back, {double(part.x), double(part.y)});
    // The tolerance goes in before rounding down, so a corner that arithmetic left a hair under 10
    // still counts as 10. Negative positions become 0, since shifting them right would give a
    // column or row before the first.
    const auto fixed = [](double v) {
        return std::max<std::int64_t>(
            static_cast<std::int64_t>(std::floor((v + sys::geometry::pixelSnapTolerance) * 65536)),
            0);
    };
    const std::int64_t startX = fixed(corner.x);
    const std::int64_t startY = fixed(corner.y);
    // The distance in the source for one frame sample: at scale 2 the step is 32768, half a pixel,
    // so from corner 0 the frame columns 0 to 3 take source columns 0, 0, 1, 1.
    const auto stepX = static_cast<std::int64_t>(65536.0 / t.a);
    const auto stepY = static_cast<std::int64_t>(65536.0 / t.d);
    const auto lastColumn = static_cast<std::int64_t>(source.width - 1);
    const auto lastRow = static_cast<std::int64_t>(source.height - 1);
    const auto* from = reinterpret_cast<const std::int16_t*>(buffer->data());
    for (int k = 0; k < planesPerBlock; ++k) {
        const std::int16_t* sourcePlane = from + static_cast<std::size_t>(k) * samples;
        std::int16_t* framePlane = const_cast<std::int16_t*>(plane(k));
        std::int64_t rowPosition = startY; // the fraction carried from row to row
        for (std::int32_t i = 0; i < part.height; ++i, rowPosition += stepY) {
            const std::int64_t v = std::min(rowPosition >> 16, lastRow);
            const std::int16_t* in = sourcePlane + static_cast<std::size_t>(v) * source.width;
            std::int16_t* out =
                framePlane + static_cast<std::size_t>(part.y + i) * frame_.width + part.x;
            // Columns in 16.16 steps from the corner, kept inside the source.
            for (std::int32_t j = 0; j < part.width; ++j)
                out[j] = in[std::min((startX + j * stepX) >> 16, lastColumn)];
        }
    }
}

void RctTileCoder::encodeRow(const TileGroup& row, TileSize tile, TileSink& encoder,
                             encoderstats::StatsGatherer& gatherer) {
    if (tile.width < 1 || tile.height < 1)
        throw std::invalid_argument("tile grid step below 1");
    gatherer.groupStarted(row, tile, &encoder);
    // One converter per source for the whole row.
    std::vector<Converter> converters;
    converters.reserve(row.sources.size());
    // Sources without a surface or without damage get no converter, so no copy function is made
    // for them.
    for (const TileGroupSource& source : row.sources)
        if (source.source != nullptr && !source.rects.empty())
            converters.push_back(makeConverter(source));
    // Fetched once, so that all tiles of the row are quantised with the same set.
    const QuantiserSet quantisers = profile_->currentQuantisers();
    const RectL whole{0, 0, frame_.width, frame_.height};
    for (std::int32_t y = row.rect.y; y < row.rect.y + row.rect.height; y += tile.height) {
        // The band is always a full coded tile high, whatever the grid step, because codeTile
        // reads 16 rows. With a step of 8, the bands cover rows 0 to 15, then 8 to 23, and so on.
        const RectL band =
            sys::geometry::intersect({row.rect.x, y, row.rect.width, tileHeight}, whole);
        for (const Converter& converter : converters)
            for (const RectL& damaged : converter.source->rects) {
                const RectL part = sys::geometry::intersect(damaged, band);
                if (part.width <= 0)
                    continue;
                if (converter.scaled)
                    convertScaled(converter, part);
                else
                    converter.copy->copy(converter.source->source->frameBuffer(), frame_, part);
            }
        // Tiles are coded only after every source has been converted into the band, since they
        // read the finished frame.
        for (std::int32_t x = row.rect.x; x < row.rect.x + row.rect.width; x += tile.width)
            codeTile(x, y, quantisers, encoder);
    }
    gatherer.groupEnded();
}

void RctTileCoder::codeTile(std::int32_t x, std::int32_t y, const QuantiserSet& quantisers,
                            TileSink& encoder) const {
    // The kernel reads whole 8 x 8 blocks without clipping, so a tile that crosses an edge is not
    // coded at all: a frame 100 wide takes a tile at x = 0, but not at 64, which would reach 128.
    if (x < 0 || y < 0 || x + tileWidth > frame_.width || y + tileHeight > frame_.height) {
        VX_ASSERT_FAILED("a coded tile lies inside the planar frame");
        return;
    }
    std::int16_t* coefficients = encoder.coefficientBuffer();
    std::uint8_t* counts = encoder.countArray();
    for (int k = 0; k < planesPerBlock; ++k) {
        const std::int16_t* start = plane(k);
        for (int half = 0; half < 2; ++half)
            for (int column = 0; column < 8; ++column) {
                // Blocks are numbered along the upper eight, then the lower eight. Block 11 is
                // read 8 rows down and 24 samples across; its plane 1 goes to coefficient 11 x 192
                // + 64 = 2176 and its count to entry 34.
                const int b = 8 * half + column;
                std::int16_t* out =
                    coefficients + b * coefficientsPerBlock + k * coefficientsPerPlane;
                // The row distance is given in samples, not in the bytes of frame_.pitch. The
                // transform has to come before quantise, which works on its output.
                kernel_(start + static_cast<std::size_t>(y + 8 * half) * frame_.width + x +
                            8 * column,
                        out, frame_.width);
                counts[3 * b + k] = static_cast<std::uint8_t>(quantisers.plane[k]->quantise(out));
            }
    }
    encoder.encodeTile(x, y);
}

} // namespace vx::nazo::vx3::encoder
