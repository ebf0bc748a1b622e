#pragma once
// Joins a stream's user (on its own thread) with the stream on the transport thread: the user
// posts commands into one bounded queue, the transport thread executes them one per step and
// returns what it learns (a transaction completed, inbound data, an abort) as events in a
// second bounded queue. Each queue has one writer and one reader thread. The transport thread
// never waits on the reader: inbound data that finds the queue full, or no free buffer, is
// refused (the adapter sends it again), and completions and aborts wait in a backlog of the
// worker's own until the reader has made room.
#include "core/sys/threads/Fifo.h"
#include "core/sys/threads/WaitableSet.h"
#include "core/transport/network/AsyncTransportCommon.h"

#include <atomic>
#include <deque>
#include <memory>

namespace vx::nazo::vx3::transport {

struct StreamCommand {
    enum Kind : std::int32_t { Begin = 0, End = 1, Data = 2 };
    std::int32_t kind = -1;
    std::int32_t id = 0;
    std::uint16_t flags = 0;
    ProtocolBufferPtr block;
};

struct StreamCompleteEvent {
    enum Kind : std::int32_t { Completed = 0, InboundData = 1, Abort = 2 };
    std::int32_t kind = -1;
    std::int32_t id = 0;
    ProtocolBufferPtr buffer;
};

class StreamWorker {
public:
    static constexpr std::uint32_t CommandCapacity = 64;
    static constexpr std::uint32_t CompletionCapacity = 10;
    using CommandFifo = sys::Fifo<StreamCommand, CommandCapacity>;
    using CompletionFifo = sys::Fifo<StreamCompleteEvent, CompletionCapacity>;

    // Called on the transport thread, before the completion's event is queued.
    class TransactionCompletionWatcher {
    public:
        virtual ~TransactionCompletionWatcher() = default;
        virtual void transactionCompleted(std::int32_t number) = 0;
    };

    virtual ~StreamWorker() = default;
    virtual CommandFifo& commandWriter() = 0;
    virtual sys::FifoReader<StreamCompleteEvent, CompletionCapacity>& completionReader() = 0;
    virtual CompletionFifo& completions() = 0;
    virtual ProtocolBufferPtr getBuffer() = 0;
    // The previous watcher.
    virtual TransactionCompletionWatcher*
    setCompletionWatcher(TransactionCompletionWatcher* watcher) = 0;
};

class StreamWorkerImpl : public StreamWorker, public Transaction::Notification {
public:
    enum Direction : std::int32_t { Output = 0, Input = 1 };

    // On the transport thread.
    StreamWorkerImpl(AsyncTransportCommon& transport, std::uint32_t streamId,
                     std::int32_t direction);
    ~StreamWorkerImpl() override;

    CommandFifo& commandWriter() override { return commands_; }
    sys::FifoReader<StreamCompleteEvent, CompletionCapacity>& completionReader() override {
        return completions_;
    }
    CompletionFifo& completions() override { return completions_; }
    ProtocolBufferPtr getBuffer() override { return stream_->getBuffer(); }
    TransactionCompletionWatcher* setCompletionWatcher(TransactionCompletionWatcher* w) override;

    // Moves backlogged events into the queue as room allows and executes at most one command;
    // false when it did neither.
    bool step();
    // Events wait for room in the reader's queue.
    bool hasBacklog() const { return !backlog_.empty(); }
    void addWaitables(sys::WaitableSet& set);
    void abortAll();
    std::uint32_t streamId() const { return streamId_; }

    void transactionComplete(Transaction& transaction) override;
    bool dataReceived(Transaction& transaction, const std::uint8_t* data,
                      std::size_t length) override;

private:
    void queueEvent(StreamCompleteEvent event);
    bool flushBacklog();

    std::int32_t direction_;
    std::unique_ptr<Stream> stream_;
    CommandFifo commands_;
    CompletionFifo completions_;
    std::deque<StreamCompleteEvent> backlog_;
    std::uint32_t streamId_;
    std::atomic<TransactionCompletionWatcher*> watcher_{nullptr};
};

// Posts into a bounded queue, waiting in 500 ms slices while it is full.
template <class Fifo, class T> void postWaiting(Fifo& fifo, const T& element) {
    while (fifo.isFull())
        fifo.getNotFullWaitable().wait(500000);
    fifo.Add(element);
}

} // namespace vx::nazo::vx3::transport
