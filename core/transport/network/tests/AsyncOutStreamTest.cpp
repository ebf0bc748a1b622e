/*
 * Exercises AsyncOutStream and AsyncInStream without a transport thread, so the order of commands
 * and answers is set by the test. Calls on a stream put StreamCommands into the worker's queue,
 * where taken() drains them for inspection. Answers travel the other way: complete() tells the
 * completion watcher and then queues the event, while protocol errors and inbound data are put
 * straight into the completion queue. The fake thread records error texts and the numbers of
 * streams that have ended. A stream refers to its worker and thread, so both have to outlive it.
 */
#include "core/transport/network/AsyncOutStream.h"
#include "core/transport/ProtocolBufferFifo.h"
#include "core/transport/network/AsyncInStream.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vx::nazo::vx3::transport {
namespace {

// The worker's two queues without a transport thread: the test plays the thread's part.
class FakeWorker : public StreamWorker {
public:
    CommandFifo& commandWriter() override { return commands; }
    sys::FifoReader<StreamCompleteEvent, CompletionCapacity>& completionReader() override {
        return completions_;
    }
    CompletionFifo& completions() override { return completions_; }
    ProtocolBufferPtr getBuffer() override { return pool.acquire(); }
    TransactionCompletionWatcher* setCompletionWatcher(TransactionCompletionWatcher* w) override {
        return watcher.exchange(w);
    }

    // What the worker does when the adapter completes a transaction.
    void complete(std::int32_t number) {
        // The watcher is told before the event is queued. An asynchronous flush can therefore
        // raise its event from here, with no further call on the stream.
        if (TransactionCompletionWatcher* w = watcher.load())
            w->transactionCompleted(number);
        completions_.Add(StreamCompleteEvent{StreamCompleteEvent::Completed, number, nullptr});
    }
    std::vector<StreamCommand> taken() {
        // Draining leaves the queue empty, so each call returns just what was queued since the one
        // before. Tests use a bare call to discard commands they don't check.
        std::vector<StreamCommand> result;
        while (!commands.isEmpty()) {
            result.push_back(commands.getFirst());
            commands.Remove();
        }
        return result;
    }

    // First: buffers still queued go back before the pool ends.
    ProtocolBufferFifo pool;
    CommandFifo commands;
    CompletionFifo completions_;
    std::atomic<TransactionCompletionWatcher*> watcher{nullptr};
};

class FakeThread : public AsyncTransportThreadInterface {
public:
    void removeStream(std::uint32_t streamId) override { removed.push_back(streamId); }
    void reportError(const std::string& text) override { errors.push_back(text); }
    std::vector<std::uint32_t> removed;
    std::vector<std::string> errors;
};

class FlushEvents : public sys::EventTemplate<sys::AsyncFlushEvent>::Handler {
public:
    void handle(const sys::EventTemplate<sys::AsyncFlushEvent>::Source*,
                const sys::AsyncFlushEvent& event) override {
        // The first word is enough to tell flushes apart, since token() puts the test's number
        // there and 0 in the second.
        events.push_back(event.first);
    }
    std::vector<std::uint32_t> events;
};

class OutStreamTest : public ::testing::Test {
protected:
    explicit OutStreamTest(AsyncOutStream::Limits limits = {5000, 2})
        : stream(std::make_unique<AsyncOutStream>(thread, worker, 4, limits)) {
        stream->addHandler(&flushes);
    }
    ~OutStreamTest() override {
        // The handler comes off while the stream still exists. The stream then ends while the
        // worker and thread it uses are alive.
        stream->removeHandler(&flushes);
        stream.reset();
    }
    std::int32_t sendByte(std::uint8_t value) { return stream->send(&value, 1); }
    static sys::FlushToken token(std::uint32_t first) { return sys::FlushToken{{first, 0}}; }

    FakeWorker worker;
    FakeThread thread;
    FlushEvents flushes;
    std::unique_ptr<AsyncOutStream> stream;
};

TEST_F(OutStreamTest, TheFirstSendBeginsTransactionOneBeforeItsData) {
    EXPECT_EQ(sendByte(7), 0);
    const std::vector<StreamCommand> commands = worker.taken();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].kind, StreamCommand::Begin);
    EXPECT_EQ(commands[0].id, 1);
    EXPECT_EQ(commands[0].flags, 0);
    EXPECT_EQ(commands[1].kind, StreamCommand::Data);
    EXPECT_EQ(commands[1].block->segments().at(0).start[0], 7);
}

TEST_F(OutStreamTest, ANewFlagValueEndsTheTransactionAndBeginsTheNext) {
    sendByte(1);
    // Drops the Begin and Data of transaction 1, so that the checks below see the effect of
    // setFlags alone.
    worker.taken();
    // The flags are 0 from the start, so setting 0 changes nothing and the open transaction goes
    // on.
    EXPECT_EQ(stream->setFlags(0), 0);
    EXPECT_TRUE(worker.taken().empty());
    // 0x10 differs from the flags of the open transaction 1. That one has to end before
    // transaction 2 begins, because the flags travel with Begin.
    stream->setFlags(0x10);
    const std::vector<StreamCommand> commands = worker.taken();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].kind, StreamCommand::End);
    EXPECT_EQ(commands[0].flags, 0x8000);
    EXPECT_EQ(commands[1].kind, StreamCommand::Begin);
    EXPECT_EQ(commands[1].id, 2);
    EXPECT_EQ(commands[1].flags, 0x10);
}

TEST_F(OutStreamTest, AnAsyncFlushRightAfterConstructionRaisesItsEventAtOnce) {
    EXPECT_EQ(stream->asyncFlush(token(42)), 0);
    // Neither the construction nor the flush has queued a command. With no transaction to wait
    // for, the event is raised inside asyncFlush itself.
    EXPECT_TRUE(worker.taken().empty());
    EXPECT_EQ(flushes.events, std::vector<std::uint32_t>{42});
}

TEST_F(OutStreamTest, AnAsyncFlushRaisesItsEventWhenItsTransactionCompletes) {
    // Each round sends one byte and ends its transaction, which makes transactions 1 to 5.
    for (int i = 0; i < 5; ++i) {
        sendByte(1);
        stream->endTransaction();
    }
    // With 1 to 3 complete, 4 and 5 are still open when the flush is asked for. The token belongs
    // to 5, the last one, so completing 4 must not raise it.
    for (int n = 1; n <= 3; ++n)
        worker.complete(n);
    EXPECT_EQ(stream->asyncFlush(token(9)), 0);
    EXPECT_TRUE(flushes.events.empty());
    worker.complete(4);
    EXPECT_TRUE(flushes.events.empty());
    worker.complete(5);
    EXPECT_EQ(flushes.events, std::vector<std::uint32_t>{9});
}

// The distance goes from the first number to the second, modulo 256, and lies between -127 and
// 128. From 254 to 1 it is 1 - 254 + 256 = 3. Exactly half way round, 128, counts as ahead, and
// 129 becomes 129 - 256 = -127.
TEST(TransactionNumbers, DistancesWrapAtTwoHundredFiftySix) {
    EXPECT_EQ(transactionDistance(254, 1), 3);
    EXPECT_EQ(transactionDistance(254, 253), -1);
    EXPECT_EQ(transactionDistance(0, 254), -2);
    EXPECT_EQ(transactionDistance(0, 128), 128);
    EXPECT_EQ(transactionDistance(0, 129), -127);
}

TEST_F(OutStreamTest, ProtocolErrorsAreReportedOnceAndFailTheStreamForGood) {
    struct Case {
        StreamCompleteEvent event;
        const char* text;
    };
    const Case cases[] = {
        {{StreamCompleteEvent::Completed, 7, nullptr}, "transaction out of order 7 vs expected 5"},
        {{StreamCompleteEvent::InboundData, 0, nullptr}, "unexpected IN data on OUT stream"},
        {{StreamCompleteEvent::Abort, 0, nullptr}, "abort from network"},
    };
    for (const Case& c : cases) {
        FakeWorker fresh;
        FakeThread reports;
        {
            AsyncOutStream out(reports, fresh, 4, {5000, 2});
            std::uint8_t byte = 0;
            // Four transactions are sent and completed in order, so the next completion the stream
            // expects is 5. That is why a completion of 7 gives the text "7 vs expected 5".
            for (int n = 1; n <= 4; ++n) {
                out.send(&byte, 1);
                out.endTransaction();
                fresh.complete(n);
            }
            // Goes into the queue without telling the watcher, so the stream meets the event in
            // its next call, the send below.
            fresh.completions().Add(c.event);
            EXPECT_EQ(out.send(&byte, 1), -1);
            // Clears what was queued before the failure. The empty queue checked at the end then
            // shows that a failed stream queues no more commands.
            fresh.taken();
            EXPECT_EQ(out.send(&byte, 1), -1);
            EXPECT_EQ(out.flush(), -1);
            EXPECT_EQ(out.asyncFlush(token(1)), -1);
            // Four calls have failed by now, yet the text was reported a single time.
            EXPECT_EQ(reports.errors, std::vector<std::string>{c.text});
            EXPECT_TRUE(fresh.taken().empty());
        }
        // The stream reports its removal when it is destroyed, so this check has to stand after
        // the inner scope. A failed stream is still removed.
        EXPECT_EQ(reports.removed, std::vector<std::uint32_t>{4});
    }
}

class ImpatientOutStream : public OutStreamTest {
protected:
    // The first limit falls from 5000 to 50, so flushes that no one answers give up quickly. The
    // second stays the same.
    ImpatientOutStream() : OutStreamTest({50, 2}) {}
};

TEST_F(ImpatientOutStream, FlushesThatGetNoAnswerTimeOutWithTheirTransactionNumber) {
    sendByte(1);
    EXPECT_EQ(stream->flush(), -1);
    EXPECT_EQ(thread.errors, std::vector<std::string>{"timed out waiting for transaction 1"});

    // The fixture's stream has already failed, so the asynchronous case needs a stream, worker and
    // thread of its own.
    FakeWorker fresh;
    FakeThread reports;
    AsyncOutStream out(reports, fresh, 4, {50, 2});
    std::uint8_t byte = 0;
    // Three transactions stay open, one more than in the test where asyncFlush succeeded with 4
    // and 5 open. This time it has to wait for the oldest, transaction 1, and gets no answer.
    for (int i = 0; i < 3; ++i) {
        out.send(&byte, 1);
        out.endTransaction();
    }
    EXPECT_EQ(out.asyncFlush(token(1)), -1);
    EXPECT_EQ(reports.errors,
              std::vector<std::string>{"timed out waiting for transaction 1before asyncFlush"});
}

class InStreamTest : public ::testing::Test {
protected:
    InStreamTest() : stream(std::make_unique<AsyncInStream>(thread, worker, 5)) {}
    ProtocolBufferPtr bufferOf(std::size_t length) {
        ProtocolBufferPtr buffer = worker.getBuffer();
        // The bytes are written directly into the buffer. They count as content once commit() has
        // moved the write position past them.
        std::memset(buffer->writePosition(), 3, length);
        buffer->commit(buffer->writePosition() + length);
        return buffer;
    }
    FakeWorker worker;
    FakeThread thread;
    std::unique_ptr<AsyncInStream> stream;
};

TEST_F(InStreamTest, ABufferIsReadInPiecesAndGoesBackAfterItsLastByte) {
    // Unlike the output stream, an input stream begins transaction 1 as soon as it is constructed.
    const std::vector<StreamCommand> begun = worker.taken();
    ASSERT_EQ(begun.size(), 1u);
    EXPECT_EQ(begun[0].kind, StreamCommand::Begin);
    EXPECT_EQ(begun[0].id, 1);

    std::uint8_t destination[300];
    // With nothing queued a read returns 0, which is not a failure.
    EXPECT_EQ(stream->read(destination, sizeof destination), 0);
    std::weak_ptr<ProtocolBuffer> watched;
    {
        // This scope ends the test's own reference to the buffer. From then on only the queue and
        // the stream keep it alive, and the weak pointer can show when they let go.
        ProtocolBufferPtr buffer = bufferOf(1000);
        watched = buffer;
        // The completion ahead of the data must not surface as a read of its own: the first read
        // below already returns 300 bytes.
        worker.completions().Add(StreamCompleteEvent{StreamCompleteEvent::Completed, 1, nullptr});
        worker.completions().Add(StreamCompleteEvent{StreamCompleteEvent::InboundData, 1, buffer});
    }
    std::vector<std::int32_t> reads;
    for (int i = 0; i < 4; ++i)
        reads.push_back(stream->read(destination, sizeof destination));
    // 1000 bytes into a 300-byte destination gives three full reads and one of the remaining 100.
    // That last read releases the buffer, without waiting for another call.
    EXPECT_EQ(reads, (std::vector<std::int32_t>{300, 300, 300, 100}));
    EXPECT_TRUE(watched.expired());
}

TEST_F(InStreamTest, AnAbortFailsEveryLaterRead) {
    worker.completions().Add(StreamCompleteEvent{StreamCompleteEvent::Abort, 0, nullptr});
    // Valid data queued behind the abort must not be delivered, in the first read or the second.
    worker.completions().Add(StreamCompleteEvent{StreamCompleteEvent::InboundData, 1, bufferOf(5)});
    std::uint8_t destination[8];
    EXPECT_EQ(stream->read(destination, sizeof destination), -1);
    EXPECT_EQ(stream->read(destination, sizeof destination), -1);
    // Removes the Begin from construction, so that the commands left are those the destruction
    // queues. An aborted stream still sends its End and has itself removed.
    worker.taken();
    stream.reset();
    const std::vector<StreamCommand> ended = worker.taken();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].kind, StreamCommand::End);
    EXPECT_EQ(thread.removed, std::vector<std::uint32_t>{5});
}

} // namespace
} // namespace vx::nazo::vx3::transport
