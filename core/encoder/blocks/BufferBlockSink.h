#pragma once
// Blocks written straight into the room the buffer sink writer lends, one writer channel per sink.

#include "core/encoder/blocks/BlockFrame.h"
#include "core/encoder/blocks/BlockSink.h"
#include "core/encoder/blocks/IBufferSinkWriter.h"

namespace vx::nazo::vx3::encoder {

class BufferBlockSink final : public BlockSink {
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
    std::uint8_t* position() override { return frame_.position(); }
    void skip(std::size_t n) override { frame_.skip(n); }
    void putU8(std::uint8_t value) override { frame_.putU8(value); }
    void putU16(std::uint16_t value) override { frame_.putU16(value); }
    void putU32(std::uint32_t value) override { frame_.putU32(value); }
    std::size_t room() const override { return frame_.room(); }
    void abandon() override;

    // Bytes of the open block so far, its length field included.
    std::size_t used() const { return frame_.used(); }
    bool isOpen() const { return open_; }
    // Whether a write of the open block went past its room.
    bool overflowed() const { return frame_.overflowed(); }
    std::uint32_t channel() const { return channel_; }

private:
    IBufferSinkWriter* writer_;
    std::uint32_t channel_;
    SinkBuffer buffer_;
    BlockFrame frame_;
    bool open_ = false;
};

} // namespace vx::nazo::vx3::encoder
