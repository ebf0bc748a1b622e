/*
 * Turns the tile groups of a frame into element indices of an external encoder's output and queues
 * them for the sender thread, which writes them through the tile encoder held here. Each encode
 * submits one region enclosing the groups, then asks where the coded elements lie and passes on
 * the indices inside that array. The frame width from setSize gives the tiles per row, so setSize
 * has to come before encode.
 */
#include "core/encoder/threaded/ThreadedTileGroupEncoder.h"

#include "core/encoder/tiles/TileSink.h"
#include "core/sys/assert/Assert.h"

#include <algorithm>
#include <stdexcept>

namespace vx::nazo::vx3::encoder {

ThreadedTileGroupEncoder::ThreadedTileGroupEncoder(
    std::shared_ptr<Profile> profile, std::unique_ptr<TileSink> tileEncoder,
    const ExternalEncoderFactory& externals, const ThreadedTGSenderFactory& senders,
    std::unique_ptr<encoderstats::StatsGatherer> gatherer)
    : profile_(std::move(profile)), tileEncoder_(std::move(tileEncoder)),
      gatherer_(std::move(gatherer)), external_(externals.create()) {
    if (external_ == nullptr || external_->codedElements().base == nullptr)
        throw std::runtime_error("Encoder kind 3 needs an external encoder that codes tiles; "
                                 "without one the display would stay blank");
    // Created last, so a refused configuration never starts a sender.
    sender_ = senders.create(*tileEncoder_);
}

ThreadedTileGroupEncoder::~ThreadedTileGroupEncoder() {
    // The sender's thread also reads elements lent by the external encoder, so it has to end
    // before that goes too.
    sender_.reset();
}

void ThreadedTileGroupEncoder::setPacking(int format) {
    if (format != 2)
        throw std::runtime_error("Packing not supported");
}

void ThreadedTileGroupEncoder::setSize(std::int32_t width, std::int32_t height) {
    external_->setSize(width, height);
    width_ = width;
    height_ = height;
}

void ThreadedTileGroupEncoder::selectChannel(int channel) {
    tileEncoder_->selectChannel(channel);
}

void ThreadedTileGroupEncoder::encode(const std::vector<TileGroup>& groups, TileSize tile) {
    // Both steps are divisors below; the check comes before anything is submitted.
    if (tile.width < 1 || tile.height < 1)
        throw std::invalid_argument("tile grid step below 1");
    const std::int32_t tilesPerRow = width_ / tile.width;
    std::vector<std::uint32_t> indices;
    sys::geometry::RectL box;
    for (const TileGroup& group : groups) {
        const sys::geometry::RectL& r = group.rect;
        // Row times tiles per row, plus column. At width 1920 with 64 x 16 tiles a row has 30
        // tiles, so the group at {128, 32} gets 32 * 30 / 16 + 2 = 62. The 64-bit product cannot
        // overflow.
        const std::int64_t index =
            static_cast<std::int64_t>(r.y) * tilesPerRow / tile.height + r.x / tile.width;
        // A negative index would turn into a huge unsigned one, so it is left out here.
        if (index >= 0)
            indices.push_back(static_cast<std::uint32_t>(index));
        box = sys::geometry::enclosing(box, r);
    }
    external_->submitRegion(box, tile);
    const CodedElements elements = external_->codedElements();
    // Only elements inside the array the external encoder lent are handed to the sender.
    const auto outside = std::remove_if(indices.begin(), indices.end(), [&](std::uint32_t i) {
        // Without a base every index counts as outside, and the sender gets an empty list.
        return elements.base == nullptr || i >= elements.count;
    });
    if (outside != indices.end()) {
        VX_ASSERT_FAILED("every coded tile group lies inside the external encoder's array");
        indices.erase(outside, indices.end());
    }
    sender_->send(indices, elements.base, elements.stride);
}

} // namespace vx::nazo::vx3::encoder
