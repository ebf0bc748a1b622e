/*
 * Borrows a buffer from the sink writer, copies one finished block into it and commits it. Tile
 * coding is refused, and the selected channel only sets the block class of later loans.
 */
#include "core/encoder/tiles/RawBlockWriter.h"

#include "core/encoder/blocks/BlockSink.h"
#include "core/encoder/blocks/IBufferSinkWriter.h"
#include "core/sys/assert/Assert.h"

#include <cstring>

namespace vx::nazo::vx3::encoder {

RawBlockWriter::RawBlockWriter(IBufferSinkWriter& writer, std::int32_t index)
    : writer_(&writer), index_(index) {}

void RawBlockWriter::writeRaw(const std::uint8_t* bytes, std::size_t length) {
    const auto channel = static_cast<std::uint32_t>(index_);
    SinkBuffer buffer =
        writer_->acquire(blockBufferBytes, static_cast<std::uint32_t>(channel_), channel);
    // A loan without data counts as no room, so any non-empty block is dropped.
    const std::uint64_t room = buffer.data == nullptr ? 0 : buffer.size;
    if (room < length) {
        VX_ASSERT_FAILED("the raw block fits the room lent");
        return;
    }
    if (length > maxBlockBytes)
        return;
    // Skips memcpy for an empty block, whose pointers may be null.
    if (length != 0)
        std::memcpy(buffer.data, bytes, length);
    // Commits the bytes used, not the room lent.
    buffer.size = length;
    writer_->commit(buffer, channel);
}

bool RawBlockWriter::encodeTile(std::int32_t, std::int32_t) {
    VX_ASSERT_FAILED("encodeTile is supported by the tile encoder only");
    return false;
}

void RawBlockWriter::selectChannel(int channel) {
    if (channel == 0 || channel == 1)
        channel_ = channel;
}

} // namespace vx::nazo::vx3::encoder
