/*
 * Receives packets into one buffer through an asynchronous read and hands out their payload piece
 * by piece. read drains the current packet and calls fetchPacket when nothing is left of it;
 * fetchPacket polls the pending transfer and accepts a DATA packet that carries the announced
 * session value. The buffer is both the target of the transfer and the store of the unread
 * payload, so a new read is submitted only after the content has been used up or rejected. A
 * failure sets the error status, which stops further submissions.
 */
#include "core/transport/DirectUsbInStream.h"

#include "core/platform/usb/Results.h"
#include "core/platform/usb/async/ZeroCopyBufferSink.h"
#include "core/sys/assert/Assert.h"

#include <algorithm>
#include <cstring>

namespace vx::nazo::vx3::transport {

namespace in_stream {
// Answered for a DATA packet of another session or sequence. The read is pending again by then, so
// the caller can simply try later.
constexpr std::int32_t ResultOtherSession = -5;
// A wait that ends with this value is no failure: the read is submitted again and the value goes
// on to the caller.
constexpr std::int32_t ResultRetry = -11;
} // namespace in_stream

// The forwarder is subscribed first, so that a read refused during construction is already
// reported through it. The read is submitted before the announcement, so that the device's first
// answer finds a transfer waiting.
DirectUsbInStream::DirectUsbInStream(sys::usb::AsyncWriter* writer, sys::usb::Handle& handle,
                                     std::uint8_t inEndpoint, std::uint8_t streamId,
                                     std::shared_ptr<UsbErrorEventForwarder> errorForwarder,
                                     std::unique_ptr<SessionIdPolicy> sessionPolicy)
    : Identity("DirectUsbInStream", {}, nullptr), Logged("DirectUsbInStream"),
      errorForwarder_(std::move(errorForwarder)), writer_(writer), streamId_(streamId) {
    if (errorForwarder_)
        errorForwarder_->subscribe(this);
    if (!sys::usb::isInEndpoint(inEndpoint))
        VX_ASSERT_FAILED("inEndpoint & 0x80");
    context_ = handle.createAsyncContext(0, inEndpoint);
    sessionSeq_ = SessionSeq(sessionPolicy->sessionId(streamId_, false), 0);
    rearm();
    sendInTrans(0);
}

DirectUsbInStream::~DirectUsbInStream() {
    // After a failure the context has already been cancelled by fail.
    if (context_ && error_ == 0)
        context_->cancel();
    // The buffer is declared after the context and would be destroyed before it. Dropping the
    // context here releases it while the target of its read still exists.
    context_.reset();
    if (errorForwarder_)
        errorForwarder_->unsubscribe(this);
}

void DirectUsbInStream::sendInTrans(std::uint16_t flags) {
    // The sequence advances even without a writer, because fetchPacket compares incoming packets
    // with this value.
    sessionSeq_ = sessionSeq_.next();
    if (writer_ == nullptr)
        return;
    std::uint8_t bytes[packet::HeaderSize + packet::TransPayloadSize];
    packet::writeTrans(bytes, sessionSeq_.value(), streamId_,
                       static_cast<std::uint16_t>(flags | packet::TransFlagInput));
    // The announcement's results are not examined: a failing writer reports itself through its
    // own error event.
    sys::usb::ZeroCopyWrite room(*writer_, sizeof bytes);
    if (room.status() == 0) {
        std::memcpy(room.buffer(), bytes, sizeof bytes);
        room.commit(sizeof bytes);
    }
    writer_->flush();
}

void DirectUsbInStream::rearm() {
    if (!context_ || error_ != 0)
        return;
    const std::int32_t result = context_->submit(buffer_.data(), ReadSize);
    if (result < 0)
        fail(result);
}

// Callers have checked that the context exists. The status is stored before the event is raised,
// so a listener that asks failed() already gets true.
std::int32_t DirectUsbInStream::fail(std::int32_t status) {
    VX_LOG(sys::usb::failureLevel(status))
        << "the read of stream " << static_cast<int>(streamId_) << " failed: " << status;
    context_->cancel();
    error_ = status;
    notify(sys::usb::UsbErrorEvent{status});
    return status;
}

std::int32_t DirectUsbInStream::fetchPacket() {
    if (error_ != 0)
        return error_;
    if (!context_)
        return sys::usb::ResultInvalidArgument;
    // A wait of 0 polls without blocking. On a timeout the transfer is still pending, so it must
    // not be submitted a second time.
    const std::int32_t result = context_->wait(0);
    if (result == sys::usb::ResultTimedOut)
        return result;
    if (result == in_stream::ResultRetry) {
        rearm();
        return result;
    }
    if (result < 0)
        return fail(result);
    const auto received = static_cast<std::uint32_t>(result);
    if (received < packet::HeaderSize) {
        // Short reads are re-armed too, so that the stream never sits without a pending read.
        rearm();
        return sys::usb::ResultInvalidArgument;
    }
    const auto view = packet::parse(buffer_.data(), std::min(received, ReadSize));
    // Two zero words at the start mark an empty packet, which is dropped without the warning
    // below.
    const bool empty =
        packet::readU16(buffer_.data()) == 0 && packet::readU16(buffer_.data() + 2) == 0;
    if (empty || !view || view->type != packet::Data) {
        if (!empty && !view)
            VX_LOG(sys::Logger::Warn)
                << "a packet claiming more than the " << received << " bytes received is dropped";
        rearm();
        return sys::usb::ResultInvalidArgument;
    }
    if (view->sessionSeq != sessionSeq_.value()) {
        rearm();
        return in_stream::ResultOtherSession;
    }
    // Both positions are offsets into the buffer. The read is not submitted again here, since it
    // would overwrite the payload just accepted.
    packetEnd_ = view->packetSize;
    readPosition_ = static_cast<std::uint32_t>(view->payload - buffer_.data());
    return 0;
}

// With 100 payload bytes and a maximum of 60, the first call returns 60, the second returns 40 and
// submits the next read, and the third polls for a new packet. A DATA packet without payload
// returns 0 and also submits the next read.
std::int32_t DirectUsbInStream::read(std::uint8_t* buffer, std::uint64_t maximum) {
    if (readPosition_ == packetEnd_) {
        if (const std::int32_t result = fetchPacket(); result < 0)
            return result;
    }
    if (readPosition_ > packetEnd_) {
        VX_ASSERT_FAILED("readPosition <= packetEnd");
        readPosition_ = packetEnd_ = 0;
        rearm();
        return sys::usb::ResultInvalidArgument;
    }
    // The minimum is taken in 64 bits, so a maximum above the 32-bit range is not cut to a small
    // number first.
    const auto n =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(maximum, packetEnd_ - readPosition_));
    if (n > 0)
        std::memcpy(buffer, buffer_.data() + readPosition_, n);
    readPosition_ += n;
    if (readPosition_ == packetEnd_) {
        readPosition_ = packetEnd_ = 0;
        rearm();
    }
    return static_cast<std::int32_t>(n);
}

sys::IWaitable* DirectUsbInStream::dataWaitable() {
    return context_ ? context_->getWaitable() : nullptr;
}

} // namespace vx::nazo::vx3::transport
