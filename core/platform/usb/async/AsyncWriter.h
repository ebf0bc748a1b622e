#pragma once
// Streams bytes to one bulk OUT endpoint without copying them: producers write straight into one
// of eight 72 KiB buffers, which go out as transfers of exactly 64 KiB while data keeps coming.
// flush waits until everything written has left; flushAsync hands a token to the transfer
// watcher, which announces it (AsyncFlushEvent, on the watcher's thread) once every transfer
// submitted before it has ended.
//
// The first failed transfer makes the writer fail for good: everything is cancelled, one
// UsbErrorEvent is raised, every later commit and flush answers the failure, and no flush token
// is announced from then on. The writers over one link share its failure: the first that fails
// fails the others, which end the transfers they wait for at once.
//
// getBuffer keeps the writer for its caller until commit or abandon; the same thread may flush
// meanwhile. A thread that asks again without committing gives its earlier room back. Calls to
// the watcher are made after the writer's lock is left, so that a flush handler that writes
// again on the watcher's thread never waits for a producer that waits for the watcher.

#include "core/platform/usb/async/AsyncEvents.h"
#include "core/platform/usb/async/AsyncTransferWatcher.h"
#include "core/platform/usb/async/LinkFailure.h"
#include "core/platform/usb/async/TransferBuffer.h"
#include "core/platform/usb/async/ZeroCopyBufferSink.h"
#include "core/platform/usb/handles/Handle.h"
#include "core/sys/libutils/event/EventTemplate.h"
#include "core/sys/logger/Logged.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace vx::sys::usb {

class AsyncWriter : public ZeroCopyBufferSink,
                    public EventTemplate<UsbErrorEvent>::Source,
                    public EventTemplate<AsyncFlushEvent>::Source,
                    public Logger::Logged {
public:
    static constexpr std::uint32_t BufferCount = 8;
    static constexpr std::uint64_t MaximumRequest = 8192;

    // The handle is used only here, to make the eight contexts. With zeroLengthMask bits that a
    // flushed length whose packets are all full shares, a zero-length transfer ends it. The
    // writers of one handle share its link; a writer given none is a link of its own.
    AsyncWriter(Handle& handle, std::uint8_t endpoint,
                std::unique_ptr<AsyncTransferWatcher> watcher, std::uint32_t packetMask,
                std::uint32_t zeroLengthMask, std::shared_ptr<LinkFailure> link = nullptr);
    // Stops the watcher, then waits for the transfers in flight.
    ~AsyncWriter() override;

    // 0, with the room at the pointer; -22 for a request over 8,192 bytes (nothing kept).
    std::int32_t getBuffer(void** buffer, std::uint64_t size) override;
    // 0 or the writer's failure; -22 without a matching getBuffer, for another pointer or for
    // more bytes than were asked for.
    std::int32_t commit(void* buffer, std::uint64_t size) override;
    void abandon() override;

    // Blocks until every transfer has ended: the failure, the last transfer's status, or 0.
    std::int32_t flush();
    // Submits what is written and hands the token to the watcher; 0 or the failure.
    std::int32_t flushAsync(const FlushToken& token);

    EventTemplate<UsbErrorEvent>::Source& errorSource() { return *this; }
    EventTemplate<AsyncFlushEvent>::Source& flushSource() { return *this; }

private:
    // The tests' view of the sticky failure.
    friend struct AsyncWriterTestAccess;

    struct WatcherCall {
        enum Kind { Watch, Done, Flush } kind;
        std::int32_t index;
        std::shared_ptr<async::Transfer> transfer;
        FlushToken token;
    };

    class FlushRelay : public EventTemplate<AsyncFlushEvent>::Handler {
    public:
        explicit FlushRelay(AsyncWriter& owner) : owner_(owner) {}
        void handle(const EventTemplate<AsyncFlushEvent>::Source*,
                    const AsyncFlushEvent& event) override;

    private:
        AsyncWriter& owner_;
    };

    void lock();
    // Leaves one level of the lock; the outermost one hands the queued calls to the watcher.
    void unlock();
    bool holdsLock() const;

    std::int32_t submitBuffer(TransferBuffer& buffer, std::uint64_t length);
    std::int32_t completeBuffer(TransferBuffer& buffer);
    void fail(std::int32_t status);
    // The watcher's poll of a buffer; a failure it sees fails the writer at once.
    bool pollTransfer(std::uint32_t index, std::uint32_t milliseconds);
    TransferBuffer& currentBuffer() { return *buffers_[current_]; }
    void advance() { current_ = (current_ + 1) & (BufferCount - 1); }

    void queue(WatcherCall call);
    void drain();

    // Taken by the outermost level only; its owner counts the levels it holds in depth_. Every
    // request takes it once: a recursive mutex and fenced stores of the owner cost a producer
    // more there than the copy of a small packet.
    std::mutex lock_;
    std::atomic<std::thread::id> owner_{};
    std::uint32_t depth_ = 0;
    bool reserved_ = false;
    std::uint64_t reservedSize_ = 0;

    std::uint8_t endpoint_;
    std::uint32_t current_ = 0;
    std::atomic<std::int32_t> error_{0};
    std::shared_ptr<LinkFailure> link_;
    std::array<std::unique_ptr<TransferBuffer>, BufferCount> buffers_;
    // Which buffers' transfers the watcher follows; under the writer's lock.
    std::array<bool, BufferCount> watched_{};
    std::unique_ptr<AsyncTransferWatcher> watcher_;
    std::uint32_t packetMask_;
    std::uint32_t zeroLengthMask_;
    FlushRelay relay_{*this};

    std::mutex queueLock_;
    std::deque<WatcherCall> queued_;
    // The length of queued_, readable without queueLock_.
    std::atomic<std::size_t> queuedCount_{0};
    std::mutex drainLock_;
};

} // namespace vx::sys::usb
