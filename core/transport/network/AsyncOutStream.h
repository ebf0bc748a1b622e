#pragma once
// The output stream of a network link. It builds no packets: the caller's data becomes commands
// for the stream's worker on the transport thread, in numbered transactions (1 to 255, then 0,
// wrapping). It counts the transactions begun and those the worker reports complete, lets an
// asynchronous flush leave at most two outstanding, waits for completion on a synchronous
// flush, and fails for good (-1 from every operation) on a protocol error, which it reports
// through the transport thread.
#include "core/sys/instrumentation/Instrumented.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/threads/CriticalSection.h"
#include "core/transport/EventRelay.h"
#include "core/transport/Streams.h"
#include "core/transport/network/AsyncTransportThread.h"

#include <map>
#include <memory>

namespace vx::nazo::vx3::transport {

// The distance from transaction number b to a: 1 to 128 when a lies ahead of b.
std::int32_t transactionDistance(std::int32_t from, std::int32_t to);

class AsyncOutStream : public OutStream,
                       public virtual sys::instrumentation::Instrumented,
                       public virtual sys::Logger::Logged {
public:
    struct Limits {
        // Milliseconds a flush may wait.
        std::int32_t timeBudgetMs = 5000;
        // Transactions an asynchronous flush may leave outstanding.
        std::int32_t flushWindow = 2;
    };

    // Turns each completion into the flush event its asyncFlush waits for. Called by the
    // worker on the transport thread and by asyncFlush on the caller's; events are raised under
    // its lock, so handlers must not call back into the stream.
    class AsyncTransactionWatcher : public sys::EventTemplate<sys::AsyncFlushEvent>::Source,
                                    public StreamWorker::TransactionCompletionWatcher,
                                    public virtual sys::Logger::Logged {
    public:
        AsyncTransactionWatcher();
        void transactionCompleted(std::int32_t number) override;
        void expectFlush(std::int32_t number, const sys::FlushToken& token);

    private:
        sys::CriticalSection lock_;
        std::map<std::int32_t, sys::FlushToken> pending_;
        std::int32_t lastCompleted_ = 0;
    };

    AsyncOutStream(AsyncTransportThreadInterface& thread, StreamWorker& worker,
                   std::int32_t streamId, Limits limits);
    ~AsyncOutStream() override;

    std::int32_t send(const std::uint8_t* data, std::uint32_t length) override;
    std::int32_t sendBuffer(const ProtocolBufferPtr& buffer) override;
    ProtocolBufferPtr getBuffer() override { return worker_.getBuffer(); }
    std::int32_t setFlags(std::uint16_t flags) override;
    std::int32_t endTransaction() override;
    std::int32_t flush() override;
    std::int32_t asyncFlush(const sys::FlushToken& token) override;

    std::int32_t lastIssued() const { return lastIssued_; }
    std::int32_t lastCompleted() const { return lastCompleted_; }

private:
    void post(const StreamCommand& command);
    void begin(std::uint16_t flags);
    std::int32_t end(std::uint16_t flags);
    void processCompletions(std::int64_t waitMs);
    bool isComplete(std::int32_t number) const;
    bool waitFor(std::int32_t number, std::int64_t budgetMs);
    void fail(const std::string& text);

    std::int32_t streamId_;
    StreamWorker& worker_;
    AsyncTransportThreadInterface& thread_;
    std::int32_t lastIssued_ = 0;
    std::int32_t lastCompleted_ = 0;
    sys::instrumentation::Counter64 bytesSent_;
    // Serialises every command the stream posts: the worker's queue takes one writer at a time.
    sys::CriticalSection sendLock_;
    std::uint16_t currentFlags_ = 0;
    bool transactionOpen_ = false;
    AsyncTransactionWatcher watcher_;
    EventRelay<sys::AsyncFlushEvent> relay_;
    std::int32_t error_ = 0;
    Limits limits_;
};

} // namespace vx::nazo::vx3::transport
