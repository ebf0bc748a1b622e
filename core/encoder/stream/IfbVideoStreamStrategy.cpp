#include "core/encoder/stream/IfbVideoStreamStrategy.h"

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

void IfbVideoStreamStrategy::beginFrame(std::uint32_t, const StreamFrameSize& size,
                                        const std::vector<std::uint8_t>& qualities,
                                        bool resetStore) {
    if (frameOpen_)
        VX_ASSERT_FAILED("!frameOpen");
    frameOpen_ = true;
    // Until the table is reserved the frame has nowhere to list its regions.
    oversized_ = true;
    if (resetStore)
        calculator_.resetBuffer();
    grid_ = {(size.width + kTileWidth - 1) / kTileWidth,
             (size.height + kTileHeight - 1) / kTileHeight};
    blockWriter_->commitFrame(qualities);
    const bool tooManyTiles = std::uint64_t{grid_.columns} * grid_.rows > kMaxTiles;
    if (tooManyTiles)
        VX_ASSERT_FAILED("columns * rows <= 2304");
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
    if (calculator_.addresses().size() > tableCapacity_) {
        VX_ASSERT_FAILED("addresses.size() <= tableCapacity");
        oversized_ = true;
    }
    checker_.check(grid_, calculator_.sizes(), start, aborted);
    result_ = checker_.result();
    if (oversized_) {
        result_.overrun = true;
        VX_LOG(sys::Logger::Error)
            << "frame " << frameId << " does not fit its address table (" << grid_.columns << " x "
            << grid_.rows << " tiles, " << calculator_.addresses().size()
            << " regions); it is not shown";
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
        calculator_.commitFrame();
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
    calculator_.commitFrame();
    blockWriter_->flushAndWait();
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
