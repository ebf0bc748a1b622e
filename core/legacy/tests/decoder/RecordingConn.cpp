/*
 * Records writes per channel and later plays them into an AdapterModel. write appends to a list
 * that bytesOf filters by channel and replayInto joins into streams, executes and empties.
 */
#include "core/legacy/tests/decoder/RecordingConn.h"

#include "core/legacy/tests/decoder/AdapterModel.h"

#include <stdexcept>

namespace vx::nazo::test {

RecordingConn::RecordingConn(std::size_t transferSize, std::size_t packetSize)
    : Logged("RecordingConn"), transferSize_(transferSize), packetSize_(packetSize) {}

std::int32_t RecordingConn::write(std::int32_t channel, const std::uint8_t* data,
                                  std::size_t length) {
    // Fails once, before the write is recorded, so the failed bytes are never replayed.
    if (failNext_) {
        failNext_ = false;
        throw std::runtime_error("link write failed");
    }
    writes_.emplace_back(channel, std::vector<std::uint8_t>(data, data + length));
    return static_cast<std::int32_t>(length);
}

bool RecordingConn::sync(bool endOfBatch) {
    ++syncs_;
    if (endOfBatch)
        ++endOfBatches_;
    return true;
}

std::vector<std::uint8_t> RecordingConn::bytesOf(std::int32_t channel) const {
    std::vector<std::uint8_t> bytes;
    for (const auto& [c, data] : writes_)
        if (c == channel)
            bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

void RecordingConn::replayInto(AdapterModel& model) {
    // Consecutive writes of one channel form one stream, whatever pieces they came in.
    std::vector<std::uint8_t> stream;
    for (std::size_t i = 0; i < writes_.size(); ++i) {
        stream.insert(stream.end(), writes_[i].second.begin(), writes_[i].second.end());
        // A stream ends where the channel changes: writes on channels 1, 1, 2, 1 make three
        // streams. Each must end on a whole command, or execute throws and the writes are kept.
        if (i + 1 == writes_.size() || writes_[i + 1].first != writes_[i].first) {
            model.execute(stream);
            stream.clear();
        }
    }
    writes_.clear();
}

} // namespace vx::nazo::test
