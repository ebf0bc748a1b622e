/*
 * Opens an inbound transaction through the worker's command queue on construction and closes it on
 * destruction. In between, read takes completion events until one brings a buffer, holds it in
 * current_ and copies from readOffset_ until the buffer is used up. An abort sets error_, which
 * later reads return.
 */
#include "core/transport/network/AsyncInStream.h"

#include "core/sys/assert/Assert.h"

#include <algorithm>
#include <cstring>

namespace vx::nazo::vx3::transport {

AsyncInStream::AsyncInStream(AsyncTransportThreadInterface& thread, StreamWorker& worker,
                             std::int32_t streamId)
    : streamId_(streamId), worker_(worker), thread_(thread) {
    transactionCounter_ += 1;
    postWaiting(worker_.commandWriter(),
                StreamCommand{StreamCommand::Begin, static_cast<std::int32_t>(transactionCounter_),
                              0, nullptr});
}

AsyncInStream::~AsyncInStream() {
    postWaiting(worker_.commandWriter(), StreamCommand{StreamCommand::End, 0, 0, nullptr});
    // Back to the stream's pool while the pool still exists.
    current_.reset();
    // Returns once the transport thread has taken the removal, which destroys the worker, so
    // worker_ must not be used after this.
    thread_.removeStream(static_cast<std::uint32_t>(streamId_));
}

std::int32_t AsyncInStream::read(std::uint8_t* destination, std::uint64_t capacity) {
    if (error_ != 0)
        return error_;
    auto& completions = worker_.completions();
    auto& reader = worker_.completionReader();
    // Events are taken only while no buffer is held, so data queued ahead of an abort is read out
    // first.
    while (!current_ && !completions.isEmpty()) {
        const StreamCompleteEvent event = reader.getFirst();
        reader.Remove();
        if (event.kind == StreamCompleteEvent::InboundData)
            current_ = event.buffer;
        else if (event.kind == StreamCompleteEvent::Abort)
            error_ = -1;
        if (error_ != 0)
            return error_;
    }
    if (!current_)
        return 0;
    if (current_->segments().size() != 1)
        VX_ASSERT_FAILED("an inbound buffer holds one segment");
    if (current_->segments().empty()) {
        current_.reset();
        return 0;
    }
    const ProtocolBuffer::Segment& segment = current_->segments().front();
    // For a 1000-byte segment and a capacity of 600, the first read gives 600 bytes and the second
    // 400, which releases the buffer.
    const std::uint64_t n = std::min<std::uint64_t>(capacity, segment.length - readOffset_);
    std::memcpy(destination, segment.start + readOffset_, n);
    readOffset_ += n;
    if (readOffset_ >= segment.length) {
        current_.reset();
        readOffset_ = 0;
    }
    return static_cast<std::int32_t>(n);
}

sys::IWaitable* AsyncInStream::dataWaitable() {
    return &worker_.completionReader().getNotEmptyWaitable();
}

} // namespace vx::nazo::vx3::transport
