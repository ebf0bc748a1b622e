/*
 * Borrows a buffer per block, lets the frame fill it in place, and commits the finished bytes on a
 * fixed channel; begin() must be paired with end() or abandon().
 */
#include "core/encoder/blocks/BufferBlockSink.h"

#include "core/sys/assert/Assert.h"

namespace vx::nazo::vx3::encoder {

BufferBlockSink::BufferBlockSink(IBufferSinkWriter& writer, std::uint32_t channel)
    : writer_(&writer), channel_(channel) {}

BufferBlockSink::~BufferBlockSink() {
    abandon();
}

void BufferBlockSink::begin(std::uint32_t blockClass) {
    if (open_) {
        VX_ASSERT_FAILED("a sink holds one open block");
        abandon();
    }
    buffer_ = writer_->acquire(blockBufferBytes, blockClass, channel_);
    // A null loan opens with zero capacity, whatever size came with it.
    const std::size_t capacity = buffer_.data == nullptr ? 0 : buffer_.size;
    target_.open(buffer_.data, capacity);
    open_ = true;
}

bool BufferBlockSink::end(std::uint32_t) {
    if (!open_) {
        VX_ASSERT_FAILED("a block is open");
        return false;
    }
    if (target_.overflowed())
        VX_ASSERT_FAILED("the block stays within its buffer");
    const std::size_t size = target_.close();
    open_ = false;
    SinkBuffer buffer = buffer_;
    // Cleared before the outcome is known, so the sink keeps no loan whether or not the block is
    // sent.
    buffer_ = {};
    if (size == 0)
        return false;
    // Commits the bytes used, not the whole loan.
    buffer.size = size;
    writer_->commit(buffer, channel_);
    return true;
}

void BufferBlockSink::abandon() {
    target_.discard();
    buffer_ = {};
    open_ = false;
}

} // namespace vx::nazo::vx3::encoder
