#include "core/device/protocol/ManagementProtocolIoImpl.h"

#include "core/platform/usb/Results.h"
#include "core/sys/assert/Assert.h"
#include "core/sys/errors/Exceptions.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace vx::nazo::vx3::device {

namespace management_io {
constexpr std::int32_t ReaderFailed = -5;
constexpr std::size_t MinimumMessage = 4;
} // namespace management_io

ManagementProtocolIoImpl::ManagementProtocolIoImpl(
    std::unique_ptr<transport::WriterReader> writerReader, sys::IEventDispatcher* dispatcher,
    std::uint32_t replyWaitMicroseconds)
    : sys::Logger::Logged("ManagementProtocolIoImpl"), writerReader_(std::move(writerReader)),
      replyWait_(replyWaitMicroseconds),
      delivery_(std::make_unique<EventDeliveryThread>(
          [this](const Message& message) { deliver(message); })) {
    receive_ = std::make_unique<sys::AutoEventHandler>(
        dispatcher, [this] { onReadable(); }, writerReader_->dataWaitable());
    receiving_ = receive_.get();
}

ManagementProtocolIoImpl::~ManagementProtocolIoImpl() {
    {
        sys::ScopedLock lock(subscriberLock_);
        if (!subscribers_.empty())
            VX_ASSERT_FAILED("every subscriber has unsubscribed");
    }
    receive_.reset();
    delivery_.reset();
}

void ManagementProtocolIoImpl::buildRequest(std::uint16_t id, std::uint16_t payloadSize,
                                            Message& request) {
    request.assign(HeaderSize + payloadSize, 0);
    writeU16(request.data(), static_cast<std::uint16_t>(request.size() - 2));
    writeU16(request.data() + 2, id);
    writeU16(request.data() + 4, counter_.fetch_add(1));
}

std::uint16_t ManagementProtocolIoImpl::sendAndWait(const Message& request, Message& reply) {
    const std::uint16_t id = messageIdOf(request);
    // A reply buffer reused from an earlier request must never be read as this one's reply.
    reply.clear();
    if (suspended_) {
        VX_LOG(sys::Logger::Warn) << "suspended: " << messageName(id) << " (" << id << ") not sent";
        return Result::Suspended;
    }
    sys::ScopedLock requestLock(requestLock_);
    if (lost_) {
        VX_LOG(sys::Logger::Debug) << "the adapter has left: " << messageName(id) << " not sent";
        return Result::NotSent;
    }
    {
        sys::ScopedLock lock(pendingLock_);
        // A reply that landed after an earlier wait ended but before its pending reply was
        // cleared left the flag raised; lowered here, it cannot end this wait early.
        replyFlag_.lower();
        pendingReply_ = &reply;
        pendingId_ = id;
    }
    std::int32_t written = -1;
    try {
        written = writerReader_->write(request);
    } catch (...) {
        VX_LOG(sys::Logger::Error)
            << "writing " << messageName(id) << " threw: " << sys::describeCurrentException();
        written = management_io::ReaderFailed;
    }
    if (written < 0) {
        // A write that found the adapter gone tells of its departure: later requests are not
        // written at all.
        if (written == sys::usb::ResultGone)
            lost_ = true;
        VX_LOG(sys::usb::failureLevel(written))
            << "writing " << messageName(id) << " failed: " << written;
        clearPending();
        reply.clear();
        return Result::NotSent;
    }
    // A loss seen between the check above and the lowering of the flag is seen here.
    if (!lost_)
        replyFlag_.wait(replyWait_);
    clearPending();
    if (reply.empty() && lost_) {
        VX_LOG(sys::Logger::Debug) << "the adapter left before it answered " << messageName(id);
        return Result::NotSent;
    }
    if (reply.empty()) {
        VX_LOG(sys::Logger::Error) << "no reply to " << messageName(id) << " (" << id << ")";
        if (tearingDown_ && !lost_.exchange(true))
            VX_LOG(sys::Logger::Warn) << "the adapter stopped answering during the teardown: "
                                         "later requests are not sent";
        return Result::NoReply;
    }
    if (reply.size() < HeaderSize) {
        VX_ASSERT_FAILED("reply.size() >= HeaderSize");
        VX_LOG(sys::Logger::Error)
            << "reply to " << messageName(id) << " of " << reply.size() << " bytes has no status";
        reply.clear();
        return Result::NoReply;
    }
    const std::uint16_t status = messageStatus(reply);
    if (status != Result::Success && status != Result::Quiet)
        VX_LOG(sys::Logger::Error) << messageName(id) << " failed with status " << status;
    return status;
}

void ManagementProtocolIoImpl::clearPending() {
    sys::ScopedLock lock(pendingLock_);
    pendingReply_ = nullptr;
    pendingId_ = MessageId::None;
}

void ManagementProtocolIoImpl::subscribe(std::uint16_t eventId, Callback* callback) {
    sys::ScopedLock lock(subscriberLock_);
    const auto [first, last] = subscribers_.equal_range(eventId);
    if (std::any_of(first, last,
                    [callback](const auto& entry) { return entry.second == callback; })) {
        VX_LOG(sys::Logger::Error) << "already subscribed to " << messageName(eventId);
        throw std::runtime_error("Already subscribed!");
    }
    subscribers_.emplace_hint(last, eventId, callback);
}

void ManagementProtocolIoImpl::unsubscribe(std::uint16_t eventId, Callback* callback) {
    sys::ScopedLock lock(subscriberLock_);
    const auto [first, last] = subscribers_.equal_range(eventId);
    if (first == last) {
        VX_LOG(sys::Logger::Error) << "nothing subscribed to " << messageName(eventId);
        throw std::runtime_error("Not subscribed");
    }
    for (auto entry = first; entry != last; ++entry) {
        if (entry->second == callback) {
            subscribers_.erase(entry);
            return;
        }
    }
}

void ManagementProtocolIoImpl::setSuspended(bool suspended) {
    suspended_ = suspended;
}

std::int32_t ManagementProtocolIoImpl::readPiece(Message& into, std::size_t size) {
    const std::size_t start = into.size();
    into.resize(start + size);
    Message piece(size);
    std::int32_t count = 0;
    try {
        count = writerReader_->read(piece);
    } catch (...) {
        VX_LOG(sys::Logger::Error)
            << "reading the management channel threw: " << sys::describeCurrentException();
        count = management_io::ReaderFailed;
    }
    const std::size_t taken =
        count > 0 ? std::min<std::size_t>(static_cast<std::size_t>(count), size) : 0;
    std::copy_n(piece.begin(), taken, into.begin() + static_cast<std::ptrdiff_t>(start));
    into.resize(start + taken);
    return count;
}

void ManagementProtocolIoImpl::onReadable() {
    for (std::size_t taken = 0;; ++taken) {
        if (taken == MessagesPerPass) {
            // The receiving thread serves every adapter: the rest waits for the next turn.
            if (sys::EventHandler* handler = receiving_.load())
                handler->yields = true;
            return;
        }
        Message message;
        if (readPiece(message, ReceiveBufferSize) <= 0) {
            if (!writerReader_->failed())
                return;
            // The input stays readable with nothing to read: the thread it shares with the
            // other adapters' channels waits for it no more.
            if (sys::EventHandler* handler = receiving_.load())
                handler->finished = true;
            // No reply comes from an adapter that has left: the request waiting ends now.
            if (!lost_.exchange(true)) {
                VX_LOG(sys::Logger::Debug) << "the adapter has left: requests fail at once";
                replyFlag_.raise();
            }
            return;
        }
        // The in stream hands a longer message out in buffer-sized pieces of the same packet: a
        // full first piece whose length field asks for more is followed by the rest, and never by
        // the next packet, whatever the length field claims.
        if (message.size() == ReceiveBufferSize) {
            const std::size_t wanted = std::size_t{messageLengthField(message)} + 2;
            while (message.size() < wanted && writerReader_->messageContinues()) {
                if (readPiece(message, wanted - message.size()) <= 0)
                    break;
            }
        }
        dispatch(std::move(message));
    }
}

void ManagementProtocolIoImpl::dispatch(Message message) {
    switch (classifyReceived(message)) {
    case ReceivedKind::TooShort:
        VX_LOG(sys::Logger::Error) << "dropped a message of " << message.size()
                                   << " bytes (minimum " << management_io::MinimumMessage << ")";
        return;
    case ReceivedKind::BadLength:
        VX_LOG(sys::Logger::Error)
            << "dropped a message whose length field " << messageLengthField(message) << " is not "
            << message.size() - 2;
        return;
    case ReceivedKind::Event:
        delivery_->post(std::move(message));
        return;
    case ReceivedKind::Reply:
        takeReply(message);
        return;
    }
}

void ManagementProtocolIoImpl::takeReply(Message& message) {
    const std::uint16_t id = messageIdOf(message);
    sys::ScopedLock lock(pendingLock_);
    if (pendingReply_ == nullptr || id != pendingId_) {
        VX_LOG(sys::Logger::Error) << "dropped a reply " << messageName(id) << " (" << id
                                   << ") while waiting for " << messageName(pendingId_);
        return;
    }
    *pendingReply_ = std::move(message);
    replyFlag_.raise();
}

void ManagementProtocolIoImpl::deliver(const Message& message) {
    const std::uint16_t id = messageIdOf(message);
    sys::ScopedLock lock(subscriberLock_);
    // A callback may unsubscribe itself or others meanwhile (the lock is re-entrant), so the
    // delivery walks a copy and skips those that left.
    std::vector<Callback*> callbacks;
    const auto [first, last] = subscribers_.equal_range(id);
    for (auto entry = first; entry != last; ++entry)
        callbacks.push_back(entry->second);
    for (Callback* callback : callbacks) {
        const auto [now, end] = subscribers_.equal_range(id);
        if (std::none_of(now, end,
                         [callback](const auto& entry) { return entry.second == callback; }))
            continue;
        try {
            callback->onMessage(message);
        } catch (...) {
            VX_LOG(sys::Logger::Error) << "a handler of " << messageName(id)
                                       << " threw: " << sys::describeCurrentException();
        }
    }
}

std::unique_ptr<ManagementProtocolIo>
ManagementProtocolIoFactory::create(std::unique_ptr<transport::WriterReader> writerReader,
                                    sys::IEventDispatcher* dispatcher) {
    return std::make_unique<ManagementProtocolIoImpl>(std::move(writerReader), dispatcher);
}

} // namespace vx::nazo::vx3::device
