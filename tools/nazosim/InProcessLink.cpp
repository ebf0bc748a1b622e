/*
 * Joins the host's management channel to an adapter in the same process. A host write calls the
 * adapter on the writer's thread; what the adapter sends passes through fromAdapter(), which
 * applies the chosen faults, into inbox_ or held_, and read() hands out inbox_ piece by piece.
 * lock_ guards the queues and settings but is released before the adapter is called, because its
 * answers take the lock again.
 */
#include "tools/nazosim/InProcessLink.h"

#include "core/device/protocol/ManagementMessage.h"

#include <algorithm>
#include <cstring>

namespace vx::nazosim {

using namespace nazo::vx3::device;

class InProcessLink::Pair : public nazo::vx3::transport::WriterReader {
public:
    explicit Pair(InProcessLink& link) : link_(link) {}
    std::int32_t write(const std::vector<std::uint8_t>& message) override {
        return link_.write(message);
    }
    std::int32_t read(std::vector<std::uint8_t>& buffer) override { return link_.read(buffer); }
    sys::IWaitable* dataWaitable() override { return &link_.readable_; }
    bool failed() const override {
        std::lock_guard guard(link_.lock_);
        return link_.unplugged_;
    }

private:
    InProcessLink& link_;
};

InProcessLink::InProcessLink(Adapter& adapter) : adapter_(adapter) {
    adapter_.setSink([this](Message message) { fromAdapter(std::move(message)); });
}

InProcessLink::~InProcessLink() {
    // The sink holds a pointer to this link, so it is taken away before the link is gone.
    adapter_.setSink(nullptr);
}

std::unique_ptr<nazo::vx3::transport::WriterReader> InProcessLink::makeWriterReader() {
    return std::make_unique<Pair>(*this);
}

void InProcessLink::setMisbehaviour(const Misbehaviour& misbehaviour) {
    std::lock_guard guard(lock_);
    misbehaviour_ = misbehaviour;
}

void InProcessLink::fromAdapter(Message message) {
    Misbehaviour faults;
    {
        std::lock_guard guard(lock_);
        // Works on a copy, as queue() below takes the same non-recursive lock.
        faults = misbehaviour_;
    }
    // Must come before the id is overwritten, since the id tells events from replies. Events skip
    // all the reply faults.
    if (isEventId(messageIdOf(message))) {
        if (!faults.dropEvents)
            queue(std::move(message));
        return;
    }
    if (faults.wrongId != 0xFFFF)
        writeU16(message.data() + 2, faults.wrongId);
    // The length field does not count its own two bytes: a 20-byte reply cut to 6 gets a length of
    // 4. A cut to 1 byte leaves no room for the field.
    if (faults.shortReplies != 0 && faults.shortReplies < message.size()) {
        message.resize(faults.shortReplies);
        if (message.size() >= 2)
            writeU16(message.data(), static_cast<std::uint16_t>(message.size() - 2));
    }
    if (faults.holdReplies) {
        std::lock_guard guard(lock_);
        held_.push_back(message);
        if (faults.duplicateReplies)
            held_.push_back(std::move(message));
        return;
    }
    if (faults.duplicateReplies)
        queue(message);
    queue(std::move(message));
}

void InProcessLink::queue(Message message) {
    std::lock_guard guard(lock_);
    inbox_.push_back(std::move(message));
    readable_.raise();
}

void InProcessLink::releaseHeldReplies() {
    std::lock_guard guard(lock_);
    while (!held_.empty()) {
        inbox_.push_back(std::move(held_.front()));
        held_.pop_front();
    }
    if (!inbox_.empty())
        readable_.raise();
}

void InProcessLink::breakWritesAfter(std::size_t writes) {
    std::lock_guard guard(lock_);
    // SIZE_MAX stands for no limit and is not counted down; 0 makes the very next write fail.
    writesLeft_ = writes;
}

void InProcessLink::inject(Message message) {
    queue(std::move(message));
}

std::size_t InProcessLink::heldReplies() const {
    std::lock_guard guard(lock_);
    return held_.size();
}

std::size_t InProcessLink::unread() const {
    std::lock_guard guard(lock_);
    return inbox_.size();
}

std::int32_t InProcessLink::write(const Message& message) {
    {
        std::lock_guard guard(lock_);
        if (writesLeft_ == 0)
            return -5;
        if (writesLeft_ != SIZE_MAX)
            --writesLeft_;
    }
    // Called without lock_: the adapter may answer within this call, and fromAdapter() locks.
    adapter_.handle(message);
    return static_cast<std::int32_t>(message.size());
}

void InProcessLink::unplug() {
    std::lock_guard guard(lock_);
    unplugged_ = true;
    writesLeft_ = 0;
    // Wakes a host that is waiting for data so that it reads the failure. read() returns before
    // its lower() from now on, so the flag stays raised.
    readable_.raise();
}

std::int32_t InProcessLink::read(std::vector<std::uint8_t>& buffer) {
    std::lock_guard guard(lock_);
    // The host's "gone", as the in stream reports it from then on.
    if (unplugged_)
        return -2;
    if (inbox_.empty())
        return 0;
    const Message& front = inbox_.front();
    // One read takes from one message only: 100 bytes read with a 64-byte buffer come as 64, then
    // 36, with readOffset_ keeping the place.
    const std::size_t count = std::min(buffer.size(), front.size() - readOffset_);
    if (count > 0)
        std::memcpy(buffer.data(), front.data() + readOffset_, count);
    readOffset_ += count;
    if (readOffset_ == front.size()) {
        inbox_.pop_front();
        readOffset_ = 0;
        // Queued before the check for an empty inbox, so the flag stays raised and the host finds
        // another message.
        if (misbehaviour_.floodEvents) {
            Message event(HeaderSize, 0);
            writeU16(event.data(), static_cast<std::uint16_t>(HeaderSize - 2));
            writeU16(event.data() + 2, MessageId::FrameFlip);
            inbox_.push_back(std::move(event));
        }
        // Lowered under the lock that queue() raises it under, so a message arriving meanwhile
        // cannot lose its signal.
        if (inbox_.empty())
            readable_.lower();
    }
    return static_cast<std::int32_t>(count);
}

} // namespace vx::nazosim
