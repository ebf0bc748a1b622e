#pragma once
// Blocks written straight into the room the buffer sink writer lends, one writer channel per sink.

#include "core/encoder/blocks/BlockFrame.h"
#include "core/encoder/blocks/ForwardingBlockSink.h"
#include "core/encoder/blocks/IBufferSinkWriter.h"

namespace vx::nazo::vx3::encoder {

class BufferBlockSink final : public ForwardingBlockSink<BlockFrame> {
public:
    // The writer is not owned and outlives the sink.
    BufferBlockSink(IBufferSinkWriter& writer, std::uint32_t channel);
    ~BufferBlockSink() override;
    BufferBlockSink(const BufferBlockSink&) = delete;
    BufferBlockSink& operator=(const BufferBlockSink&) = delete;

    // Borrows blockBufferBytes of room with the block class on the sink's channel.
    void begin(std::uint32_t blockClass) override;
    // Commits the block when it fits maxBlockBytes; a longer block is given up unsent, and one
    // written past its room is reported as an assertion failure as well.
    bool end(std::uint32_t storeKey) override;
    void abandon() override;

    // Bytes of the open block so far, its length field included.
    std::size_t used() const { return target_.used(); }
    bool isOpen() const { return open_; }
    // Whether a write of the open block went past its room.
    bool overflowed() const { return target_.overflowed(); }
    std::uint32_t channel() const { return channel_; }

private:
    IBufferSinkWriter* writer_;
    std::uint32_t channel_;
    SinkBuffer buffer_;
    bool open_ = false;
};

} // namespace vx::nazo::vx3::encoder
