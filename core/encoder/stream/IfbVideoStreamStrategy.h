#pragma once
// The video stream strategy of heads that decode from a frame store in device memory: every
// frame is laid out in the store, checked against the chip's limits and then either handed over
// with its address table or rolled back, so that the adapter keeps showing the previous frame.
// A frame is complete as soon as it is handed over.

#include "core/encoder/conformance/TindleConformanceChecker.h"
#include "core/encoder/stream/VideoStreamStrategy.h"
#include "core/sys/logger/Logged.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vx::nazo::vx3::encoder {

class BlockWriter;
class IfbAddressCalculator;

class IfbVideoStreamStrategy final : public VideoStreamStrategy, public sys::Logger::Logged {
public:
    static constexpr std::uint16_t kTableEntries = 2320;

    // The calculator is the head's own (no other head's strategy uses it) and outlives the
    // strategy.
    IfbVideoStreamStrategy(std::unique_ptr<BlockWriter> blockWriter,
                           IfbAddressCalculator& calculator);
    ~IfbVideoStreamStrategy() override;

    void start() override {}
    void resume() override;
    void beginFrame(std::uint32_t frameId, const StreamFrameSize& size,
                    const std::vector<std::uint8_t>& qualities, bool resetStore) override;
    // A frame of more tiles or store regions than the address table holds is reported as a
    // broken contract and then rolled back like an overrun: its table cannot be written whole.
    void endFrame(std::uint32_t frameId, bool aborted) override;
    ConformanceResult conformance() const override { return result_; }
    void blank() override;

private:
    void handOver(const std::vector<std::uint32_t>& addresses, std::uint32_t tableAddress,
                  std::size_t tableEntries, std::uint8_t tag);
    std::uint32_t reserveTable(std::uint16_t entries);
    // Commits the frame and follows the calculator to its other half.
    void commitHalf();

    std::unique_ptr<BlockWriter> blockWriter_;
    IfbAddressCalculator& calculator_;
    TindleConformanceChecker checker_;
    bool frameOpen_ = false;
    TileGridSize grid_;
    std::uint16_t tableCapacity_ = 0;
    std::uint32_t tableAddress_ = 0;
    // The frame cannot be listed whole in its table; it is rolled back at its end.
    bool oversized_ = false;
    // The frame is too large for the adapter's table, and this was logged: frames of one size
    // are reported once.
    bool oversizeReported_ = false;
    // The half being written, and which halves still hold regions of an earlier grid: each is
    // emptied before the first frame written into it after the grid changed.
    int half_ = 0;
    bool staleHalves_[2] = {false, false};
    ConformanceResult result_;
};

// The strategy of a head with a frame store.
std::unique_ptr<VideoStreamStrategy>
createVideoStreamStrategy(std::unique_ptr<BlockWriter> blockWriter,
                          IfbAddressCalculator& calculator);

} // namespace vx::nazo::vx3::encoder
