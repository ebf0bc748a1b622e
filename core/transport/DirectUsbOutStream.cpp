/*
 * Packs the caller's bytes into DATA packets built directly in room acquired from the asynchronous
 * writer. sendBuffer groups whole atoms and passes each group to sendPacket, the same path that
 * send uses for raw bytes. sendPacket has setFlags announce the stream if no TRANS packet has gone
 * out yet, then stamps the DATA packet with the session value of the latest announcement. Both
 * senders hold the lock for the whole call, so the packets of one buffer are not mixed with those
 * of another send on this stream.
 */
#include "core/transport/DirectUsbOutStream.h"

#include "core/platform/usb/Results.h"
#include "core/platform/usb/async/ZeroCopyBufferSink.h"
#include "core/sys/assert/Assert.h"

#include <cstring>
#include <vector>

namespace vx::nazo::vx3::transport {

// The alignment must be a power of two, since alignment minus 1 serves as a bit mask. The session
// policy is kept because the session id is not requested until the first TRANS packet. Without a
// writer the relay gets no source.
DirectUsbOutStream::DirectUsbOutStream(sys::usb::AsyncWriter* writer, std::uint8_t streamId,
                                       std::int32_t alignment,
                                       std::unique_ptr<SessionIdPolicy> sessionPolicy)
    : Identity("OutputStream", {}, nullptr), Logged("OutputStream"), writer_(writer),
      streamId_(streamId), bytesSent_(this, "Bytes Sent", 0), alignmentMask_(alignment - 1),
      sessionPolicy_(std::move(sessionPolicy)),
      flushRelay_(writer != nullptr ? &writer->flushSource() : nullptr, *this) {}

DirectUsbOutStream::~DirectUsbOutStream() = default;

std::int32_t DirectUsbOutStream::send(const std::uint8_t* data, std::uint32_t length) {
    sys::ScopedLock lock(lock_);
    return sendPacket(data, length);
}

std::int32_t DirectUsbOutStream::sendPacket(const std::uint8_t* data, std::uint32_t length) {
    if (!transSent_) {
        if (const std::int32_t result = setFlags(0); result < 0)
            return result;
    }
    // Rounds header plus payload up to the alignment. With an alignment of 1024 the mask is 1023:
    // a sum of 1500 becomes 2048, and 1024 stays 1024. The 64-bit arithmetic keeps a length near
    // the 32-bit limit from wrapping.
    const auto size = static_cast<std::uint64_t>(
        (static_cast<std::int64_t>(length) + packet::HeaderSize + alignmentMask_) &
        ~static_cast<std::int64_t>(alignmentMask_));
    sys::usb::ZeroCopyWrite room(*writer_, size);
    if (room.status() < 0)
        return room.status();
    auto* bytes = static_cast<std::uint8_t*>(room.buffer());
    packet::writeHeader(bytes, packet::Data, 0, 0, length);
    // The header was written without a session value; this byte ties the packet to the TRANS
    // packet before it.
    bytes[8] = trans_.sessionSeq.value();
    if (length > 0)
        std::memcpy(bytes + packet::HeaderSize, data, length);
    // The transfer buffers are reused: the padding would carry out what an earlier packet left.
    std::memset(bytes + packet::HeaderSize + length, 0, size - packet::HeaderSize - length);
    return room.commit(size);
}

std::int32_t DirectUsbOutStream::sendBuffer(const ProtocolBufferPtr& buffer) {
    // A null or empty buffer is a success that sends nothing, not even the first TRANS packet.
    if (!buffer || buffer->writePosition() == buffer->start())
        return 0;
    const std::uint8_t* at = buffer->start();
    const std::uint8_t* end = buffer->writePosition();
    // Counts atom bytes without headers and padding, and before sending, so the bytes of a buffer
    // that fails midway are included.
    bytesSent_ += static_cast<std::uint64_t>(end - at);
    // Once for the whole buffer rather than once for each of its packets.
    sys::ScopedLock lock(lock_);
    while (at < end) {
        const std::uint8_t* group = at;
        std::uint64_t groupSize = 0;
        // Collects as many whole atoms as one packet holds. Atoms of 3000, 1000 and 200 bytes give
        // a first group of 4000; adding 200 would exceed 4064, so the last atom opens the next
        // packet.
        while (at < end) {
            if (end - at < 2) {
                VX_ASSERT_FAILED("whole atoms in the buffer");
                VX_LOG(sys::Logger::Error) << "a buffer ends inside an atom's length field";
                return sys::usb::ResultInvalidArgument;
            }
            // The length field does not count its own two bytes: a field of 10 describes an atom
            // of 12 bytes.
            const std::uint64_t atom = 2u + packet::readU16(at);
            if (atom > static_cast<std::uint64_t>(end - at)) {
                VX_ASSERT_FAILED("whole atoms in the buffer");
                VX_LOG(sys::Logger::Error) << "an atom runs past the buffer's end";
                return sys::usb::ResultInvalidArgument;
            }
            // This test also keeps the outer loop moving: an atom that passes it fits an empty
            // group, so each round takes at least one. A malformed atom ends the call with its
            // unfinished group unsent, while earlier groups have already been written.
            if (atom > packet::DirectPayloadLimit) {
                VX_ASSERT_FAILED("atom size <= 4064");
                VX_LOG(sys::Logger::Error) << "an atom of " << atom << " bytes fits no packet";
                return sys::usb::ResultInvalidArgument;
            }
            if (groupSize + atom > packet::DirectPayloadLimit)
                break;
            groupSize += atom;
            at += atom;
        }
        if (const std::int32_t result = sendPacket(group, static_cast<std::uint32_t>(groupSize));
            result < 0)
            return result;
    }
    return 0;
}

std::int32_t DirectUsbOutStream::setFlags(std::uint16_t flags) {
    // Clears the bits 0x2 and 0x4, so 0x7 becomes 0x1. A change in just these two bits causes no
    // new TRANS packet.
    flags &= 0xFFF9;
    if (flags == currentFlags_ && transSent_)
        return 0;
    currentFlags_ = flags;
    if (!trans_.sessionSeq.isValid() || trans_.flags != flags)
        return sendTrans(flags);
    return 0;
}

std::int32_t DirectUsbOutStream::sendTrans(std::uint16_t flags) {
    // The first announcement takes the policy's session id with sequence 0, and later ones advance
    // the sequence. An input stream differs, as it advances once before its first announcement.
    trans_.sessionSeq = trans_.sessionSeq.isValid()
                            ? trans_.sessionSeq.next()
                            : SessionSeq(sessionPolicy_->sessionId(streamId_, false), 0);
    currentFlags_ = flags;
    trans_.flags = flags;
    std::uint8_t bytes[packet::HeaderSize + packet::TransPayloadSize];
    packet::writeTrans(bytes, trans_.sessionSeq.value(), streamId_, flags);
    sys::usb::ZeroCopyWrite room(*writer_, sizeof bytes);
    if (room.status() < 0)
        return room.status();
    std::memcpy(room.buffer(), bytes, sizeof bytes);
    if (const std::int32_t result = room.commit(sizeof bytes); result < 0)
        return result;
    transSent_ = true;
    return 0;
}

std::int32_t DirectUsbOutStream::flush() {
    // The writer answers the last transfer's byte count on success; a stream status is 0 then.
    const std::int32_t result = writer_->flush();
    return result < 0 ? result : 0;
}

// The result covers the request alone; the completion arrives later as an event through the relay.
std::int32_t DirectUsbOutStream::asyncFlush(const sys::FlushToken& token) {
    return writer_->flushAsync(token);
}

} // namespace vx::nazo::vx3::transport
