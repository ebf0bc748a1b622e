#pragma once
// A link that keeps what is written on each channel, in order, for the adapter model to
// execute. Test support only.

#include "core/legacy/tests/decoder/QuietConn.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace vx::nazo::test {

class AdapterModel;

class RecordingConn : public QuietConn {
public:
    explicit RecordingConn(std::size_t transferSize = 0x4000, std::size_t packetSize = 0);

    std::int32_t write(std::int32_t channel, const std::uint8_t* data, std::size_t length) override;
    bool sync(bool endOfBatch) override;
    std::size_t maxTransferSize() override { return transferSize_; }
    std::size_t maxPacketSize(std::int32_t) override { return packetSize_; }

    // Every write, as (channel, bytes), empty ones included.
    const std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>>& writes() const {
        return writes_;
    }
    // All bytes of one channel, in order.
    std::vector<std::uint8_t> bytesOf(std::int32_t channel) const;
    // Executes every write in order and forgets them.
    void replayInto(AdapterModel& model);
    void clear() { writes_.clear(); }
    std::size_t syncs() const { return syncs_; }
    std::size_t endOfBatches() const { return endOfBatches_; }
    // Makes the next write throw std::runtime_error.
    void failNextWrite() { failNext_ = true; }

private:
    std::size_t transferSize_;
    std::size_t packetSize_;
    std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>> writes_;
    std::size_t syncs_ = 0;
    std::size_t endOfBatches_ = 0;
    bool failNext_ = false;
};

} // namespace vx::nazo::test
