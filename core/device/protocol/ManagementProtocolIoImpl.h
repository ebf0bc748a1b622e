#pragma once
// The management channel over the adapter's writer/reader pair (out stream 4, in stream 5).
// Replies are received and matched on the event dispatcher's thread; events are handed on to
// the channel's delivery thread.

#include "core/device/protocol/EventDeliveryThread.h"
#include "core/device/protocol/ManagementProtocolIo.h"
#include "core/sys/engines/AutoEventHandler.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/threads/AutoFlag.h"
#include "core/sys/threads/CriticalSection.h"
#include "core/transport/WriterReader.h"

#include <atomic>
#include <map>
#include <memory>

namespace vx::nazo::vx3::device {

class ManagementProtocolIoImpl : public ManagementProtocolIo, public sys::Logger::Logged {
public:
    static constexpr std::uint32_t ReplyWaitMicroseconds = 5000000;
    // Each read of the in stream takes this much; a longer message is read on in pieces.
    static constexpr std::size_t ReceiveBufferSize = 1024;
    // Messages one receive pass takes before it lets the other handlers of its thread run.
    static constexpr std::size_t MessagesPerPass = 32;

    // Registers the receive callback with the dispatcher; from then on messages arrive.
    ManagementProtocolIoImpl(std::unique_ptr<transport::WriterReader> writerReader,
                             sys::IEventDispatcher* dispatcher,
                             std::uint32_t replyWaitMicroseconds = ReplyWaitMicroseconds);
    // Every subscriber must have unsubscribed (an assertion failure otherwise).
    ~ManagementProtocolIoImpl() override;

    void buildRequest(std::uint16_t id, std::uint16_t payloadSize, Message& request) override;
    std::uint16_t sendAndWait(const Message& request, Message& reply) override;
    void subscribe(std::uint16_t eventId, Callback* callback) override;
    void unsubscribe(std::uint16_t eventId, Callback* callback) override;
    void setSuspended(bool suspended) override;
    void beginTeardown() override { tearingDown_ = true; }

private:
    // The tests' view of its state.
    friend struct ManagementProtocolIoImplTestAccess;

    void onReadable();
    // One read of at most `size` bytes appended to `into`; the count, or -5 when the reader threw.
    std::int32_t readPiece(Message& into, std::size_t size);
    void dispatch(Message message);
    void takeReply(Message& message);
    void deliver(const Message& message);
    void clearPending();

    std::atomic<bool> suspended_{false};
    // The input stream failed for good, a write found the adapter gone, or a request of the
    // teardown went unanswered: the adapter has left.
    std::atomic<bool> lost_{false};
    std::atomic<bool> tearingDown_{false};
    std::unique_ptr<transport::WriterReader> writerReader_;
    std::atomic<std::uint16_t> counter_{0};
    std::uint32_t replyWait_;

    Message* pendingReply_ = nullptr;
    std::uint16_t pendingId_ = MessageId::None;
    sys::CriticalSection requestLock_;
    sys::CriticalSection pendingLock_;
    sys::AutoFlag replyFlag_{false};

    sys::CriticalSection subscriberLock_;
    std::multimap<std::uint16_t, Callback*> subscribers_;

    std::unique_ptr<EventDeliveryThread> delivery_;
    std::unique_ptr<sys::AutoEventHandler> receive_;
    // receive_ as the receiving thread may read it: its first callback can come before the
    // constructor has stored receive_, and such a pass leaves the handler's marks alone.
    std::atomic<sys::EventHandler*> receiving_{nullptr};
};

class IManagementProtocolIoFactory {
public:
    virtual ~IManagementProtocolIoFactory() = default;
    virtual std::unique_ptr<ManagementProtocolIo>
    create(std::unique_ptr<transport::WriterReader> writerReader,
           sys::IEventDispatcher* dispatcher) = 0;
};

class ManagementProtocolIoFactory : public IManagementProtocolIoFactory {
public:
    std::unique_ptr<ManagementProtocolIo>
    create(std::unique_ptr<transport::WriterReader> writerReader,
           sys::IEventDispatcher* dispatcher) override;
};

} // namespace vx::nazo::vx3::device
