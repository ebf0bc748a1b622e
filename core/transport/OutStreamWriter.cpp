/*
 * Collects pieces in one open buffer per channel and hands the buffers to the output stream. A
 * caller asks for room, writes at the returned position, then commits the end of what it wrote on
 * the same channel. Both flushes and a change of flags go through endTransaction(), so buffered
 * data leaves before they take effect.
 */
#include "core/transport/OutStreamWriter.h"

#include "core/platform/usb/Results.h"
#include "core/sys/assert/Assert.h"

#include <stdexcept>

namespace vx::nazo::vx3::transport {

// The relay is built before the check in the body, which works because it accepts a null upstream.
// Being declared after stream_, it is destroyed first and unregisters from a stream that still
// exists.
OutStreamWriter::OutStreamWriter(std::unique_ptr<OutStream> stream)
    : Identity("Writer", {}, nullptr), Logged("Writer"), stream_(std::move(stream)),
      flushRelay_(stream_.get(), *this) {
    if (!stream_)
        throw std::invalid_argument("A writer needs its output stream");
}

OutStreamWriter::~OutStreamWriter() {
    for (ProtocolBufferPtr& channel : channels_)
        channel.reset();
}

std::uint8_t* OutStreamWriter::getBuffer(std::uint64_t size, std::uint32_t channel) {
    if (channel >= ChannelCount) {
        VX_ASSERT_FAILED("channel < 16");
        return nullptr;
    }
    ProtocolBufferPtr& open = channels_[channel];
    // With 100 bytes of room and 120 requested, the open buffer is sent as it is and a fresh one
    // takes its place.
    if (open && open->room() < size) {
        stream_->sendBuffer(open);
        open.reset();
    }
    if (!open)
        open = stream_->getBuffer();
    if (!open || open->room() < size) {
        VX_ASSERT_FAILED("a fresh buffer holds the requested size");
        return nullptr;
    }
    return open->writePosition();
}

std::int32_t OutStreamWriter::commit(std::uint8_t* end, std::uint32_t channel) {
    if (channel >= ChannelCount || !channels_[channel]) {
        VX_ASSERT_FAILED("an open buffer on the channel");
        return sys::usb::ResultInvalidArgument;
    }
    ProtocolBufferPtr& open = channels_[channel];
    if (end < open->writePosition() ||
        static_cast<std::uint64_t>(end - open->writePosition()) > open->room()) {
        VX_ASSERT_FAILED("used <= room");
        return sys::usb::ResultInvalidArgument;
    }
    if (open->commit(end)) {
        // The buffer leaves the channel before it is sent, so the channel is empty even when
        // sending fails.
        ProtocolBufferPtr full = std::move(open);
        open.reset();
        return stream_->sendBuffer(full);
    }
    return 0;
}

std::int32_t OutStreamWriter::endTransaction() {
    for (ProtocolBufferPtr& open : channels_) {
        if (!open)
            continue;
        ProtocolBufferPtr buffer = std::move(open);
        open.reset();
        // A failure stops here: buffers of higher channels stay open and the stream's transaction
        // is not ended.
        if (const std::int32_t result = stream_->sendBuffer(buffer); result < 0)
            return result;
    }
    return stream_->endTransaction();
}

std::int32_t OutStreamWriter::flush() {
    if (const std::int32_t result = endTransaction(); result < 0)
        return result;
    return stream_->flush();
}

std::int32_t OutStreamWriter::asyncFlush(const sys::FlushToken& token) {
    if (const std::int32_t result = endTransaction(); result < 0)
        return result;
    return stream_->asyncFlush(token);
}

void OutStreamWriter::setFlags(std::uint16_t flags) {
    // Clears bits 1 and 2, so 0x7 becomes 0x1. The initial 0xFFFF can never equal a masked value,
    // hence the first call always reaches the stream.
    flags &= 0xFFF9;
    // Read under the lock that its writer holds: no fence needed, and none that ThreadSanitizer
    // cannot follow.
    sys::ScopedLock lock(lock_);
    if (flags == currentFlags_)
        return;
    // Must come before the stream's flags change, or data already buffered would go out under the
    // new ones.
    endTransaction();
    stream_->setFlags(flags);
    currentFlags_ = flags;
}

std::unique_ptr<Writer> makeOutStreamWriter(std::unique_ptr<OutStream> stream) {
    return std::make_unique<OutStreamWriter>(std::move(stream));
}

} // namespace vx::nazo::vx3::transport
