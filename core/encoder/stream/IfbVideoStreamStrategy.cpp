#include "core/encoder/stream/IfbVideoStreamStrategy.h"

#include "core/encoder/TileGeometry.h"
#include "core/encoder/blocks/BlockWriter.h"
#include "core/encoder/framestore/IfbAddressCalculator.h"
#include "core/sys/assert/Assert.h"

#include <algorithm>
#include <stdexcept>

namespace vx::nazo::vx3::encoder {

IfbVideoStreamStrategy::IfbVideoStreamStrategy(std::unique_ptr<BlockWriter> blockWriter,
                                               IfbAddressCalculator& calculator)
    : Identity("IfbVideoStreamStrategy", {}, nullptr), Logged("IfbVideoStreamStrategy"),
      blockWriter_(std::move(blockWriter)), calculator_(calculator),
      checker_(calculator.bufferSize()) {
    if (!blockWriter_)
        throw std::invalid_argument("a video stream strategy needs the head's block writer");
}

IfbVideoStreamStrategy::~IfbVideoStreamStrategy() = default;

namespace ifb_video_stream_strategy {

std::uint32_t tilesOver(std::uint32_t pixels, std::uint32_t step) {
    return (pixels + step - 1) / step;
}

// The tiles the renderer codes for a whole frame: at half resolution each tile of 63 x 15 pixels
// of the halved frame shows 126 x 30 pixels of it.
TileGridSize codedGrid(const StreamFrameSize& size, std::int32_t mode) {
    if (mode == halfResolutionMode)
        return {tilesOver(size.width, halfResolutionTileWidth),
                tilesOver(size.height, halfResolutionTileHeight)};
    return {tilesOver(size.width, tileWidth), tilesOver(size.height, tileHeight)};
}
} // namespace ifb_video_stream_strategy

void IfbVideoStreamStrategy::beginFrame(std::uint32_t, const StreamFrameSize& size,
                                        const std::vector<std::uint8_t>& qualities,
                                        bool resetStore) {
    if (frameOpen_)
        VX_ASSERT_FAILED("!frameOpen");
    frameOpen_ = true;
    // Until the table is reserved the frame has nowhere to list its regions.
    oversized_ = true;
    const TileGridSize grid = ifb_video_stream_strategy::codedGrid(size, blockWriter_->mode());
    if (grid.columns != grid_.columns || grid.rows != grid_.rows) {
        // Both halves hold tiles of the old grid under keys the new one may never write again:
        // listed with the new frames, they would make every frame of that half an overrun.
        staleHalves_[0] = staleHalves_[1] = true;
        oversizeReported_ = false;
    }
    grid_ = grid;
    if (resetStore || staleHalves_[half_]) {
        calculator_.resetBuffer();
        staleHalves_[half_] = false;
    }
    blockWriter_->commitFrame(qualities);
    const bool tooManyTiles = std::uint64_t{grid_.columns} * grid_.rows > maxTilesPerFrame;
    if (tooManyTiles && !oversizeReported_) {
        oversizeReported_ = true;
        VX_LOG(sys::Logger::Error)
            << "a frame of " << size.width << " x " << size.height << " pixels needs "
            << grid_.columns << " x " << grid_.rows << " tiles, more than the " << maxTilesPerFrame
            << " the adapter shows; its frames are not shown";
    }
    tableCapacity_ = kTableEntries;
    tableAddress_ = calculator_.reserveTable(kTableEntries);
    oversized_ = tooManyTiles;
}

void IfbVideoStreamStrategy::endFrame(std::uint32_t frameId, bool aborted) {
    if (!frameOpen_) {
        VX_ASSERT_FAILED("frameOpen");
        // No table was reserved for this frame: whatever it wrote is rolled back.
        oversized_ = true;
    }
    frameOpen_ = false;
    const std::size_t start = calculator_.addresses().size();
    calculator_.listFrame();
    if (calculator_.addresses().size() > tableCapacity_)
        oversized_ = true;
    checker_.check(grid_, calculator_.sizes(), start, aborted);
    result_ = checker_.result();
    if (oversized_) {
        result_.overrun = true;
        if (!oversizeReported_) {
            oversizeReported_ = true;
            VX_LOG(sys::Logger::Error)
                << "frame " << frameId << " does not fit its address table (" << grid_.columns
                << " x " << grid_.rows << " tiles, " << calculator_.addresses().size()
                << " regions); it is not shown, nor are the next ones of this size";
        }
    }
    handOver(calculator_.addresses(), tableAddress_, tableCapacity_, 0);
    oversized_ = false;
    notify({frameId});
}

void IfbVideoStreamStrategy::handOver(const std::vector<std::uint32_t>& addresses,
                                      std::uint32_t tableAddress, std::size_t tableEntries,
                                      std::uint8_t tag) {
    if (result_.overrun) {
        // The adapter keeps showing the previous frame; the next one goes to the same half.
        blockWriter_->rejectFrame();
        calculator_.discardFrame();
    } else {
        blockWriter_->acceptFrame();
        blockWriter_->writeFrameTable(addresses, tableAddress, tableEntries, tag);
        commitHalf();
    }
    blockWriter_->flushAndWait();
}

void IfbVideoStreamStrategy::resume() {
    blockWriter_->resend();
    const std::size_t entries = calculator_.addresses().size();
    if (entries > kTableEntries) {
        VX_ASSERT_FAILED("addresses.size() <= 2320");
        result_.overrun = true;
    }
    const auto count = static_cast<std::uint16_t>(result_.overrun ? 0 : entries);
    const std::uint32_t address = reserveTable(count);
    handOver(calculator_.addresses(), address, count, 3);
}

void IfbVideoStreamStrategy::blank() {
    blockWriter_->writeEmptyFrameTable({}, reserveTable(0), 0, 0);
    commitHalf();
    blockWriter_->flushAndWait();
}

void IfbVideoStreamStrategy::commitHalf() {
    calculator_.commitFrame();
    half_ = 1 - half_;
}

std::uint32_t IfbVideoStreamStrategy::reserveTable(std::uint16_t entries) {
    // The store hands out no room of size 0, and an empty table still needs an address.
    return calculator_.reserveTable(std::max<std::uint16_t>(entries, 1));
}

std::unique_ptr<VideoStreamStrategy>
createVideoStreamStrategy(std::unique_ptr<BlockWriter> blockWriter,
                          IfbAddressCalculator& calculator) {
    return std::make_unique<IfbVideoStreamStrategy>(std::move(blockWriter), calculator);
}

} // namespace vx::nazo::vx3::encoder
