/*
 * Tests the layers that sit on top of an output stream or a writer, with recording fakes in place
 * of USB. RecordingStream lies under the out-stream writer and the writer-reader pair,
 * RecordingWriter under the buffer sink writer. Both keep their calls as text in order, because
 * the order of handing on buffers, ending the transaction and changing flags is much of what is
 * tested. Flush tokens travel down to the fake and come back up as events, which FlushEvents
 * collects.
 */
#include "core/transport/BufferSinkWriter.h"
#include "core/transport/OutStreamWriter.h"
#include "core/transport/ProtocolBufferFifo.h"
#include "core/transport/WriterReader.h"
#include "core/transport/tests/TransportWorld.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <string>
#include <vector>

namespace vx::nazo::vx3::transport {
namespace {

// An output stream that keeps what it is handed, as text calls and buffer contents.
class RecordingStream : public OutStream {
public:
    // Kept outside the stream, because the writer under test owns the stream and may destroy it
    // while the test still reads the log. It must therefore outlive the writer. sendResult is what
    // sendBuffer is to answer.
    struct Log {
        std::vector<std::string> calls;
        std::vector<std::vector<std::uint8_t>> buffers;
        std::int32_t sendResult = 0;
    };
    explicit RecordingStream(Log& log) : log_(log) {}

    std::int32_t send(const std::uint8_t*, std::uint32_t) override { return 0; }
    std::int32_t sendBuffer(const ProtocolBufferPtr& buffer) override {
        log_.calls.push_back("sendBuffer");
        // Copies the committed bytes, since the buffer itself returns to the pool and is reused.
        log_.buffers.emplace_back(buffer->start(), buffer->writePosition());
        return log_.sendResult;
    }
    ProtocolBufferPtr getBuffer() override { return pool_.acquire(); }
    std::int32_t setFlags(std::uint16_t flags) override {
        log_.calls.push_back("setFlags " + std::to_string(flags));
        return 0;
    }
    std::int32_t endTransaction() override {
        log_.calls.push_back("endTransaction");
        return 0;
    }
    std::int32_t flush() override {
        log_.calls.push_back("flush");
        return 0;
    }
    std::int32_t asyncFlush(const sys::FlushToken& token) override {
        log_.calls.push_back("asyncFlush " + std::to_string(token.words[0]));
        // Answers the token at once and on the caller's thread, so a test can look at the events
        // as soon as asyncFlush returns.
        notify(sys::flushEventOf(token));
        return 0;
    }

private:
    Log& log_;
    ProtocolBufferFifo pool_;
};

// Writes one piece the way a caller does: ask for room, fill it, commit its end. The commit must
// succeed, so this is not for calls that are meant to fail. A failed ASSERT leaves this helper
// only, not the test that called it.
void put(Writer& writer, std::uint32_t channel, std::vector<std::uint8_t> bytes) {
    std::uint8_t* room = writer.getBuffer(bytes.size(), channel);
    ASSERT_NE(room, nullptr);
    std::copy(bytes.begin(), bytes.end(), room);
    EXPECT_EQ(writer.commit(room + bytes.size(), channel), 0);
}

class FlushEvents : public sys::EventTemplate<sys::AsyncFlushEvent>::Handler {
public:
    void handle(const sys::EventTemplate<sys::AsyncFlushEvent>::Source*,
                const sys::AsyncFlushEvent& event) override {
        events.push_back(event);
    }
    std::vector<sys::AsyncFlushEvent> events;
};

TEST(OutStreamWriter, NeedsAStream) {
    EXPECT_THROW(makeOutStreamWriter(nullptr), std::invalid_argument);
}

TEST(OutStreamWriter, ChannelsKeepSeparateBuffersHandedOnInChannelOrder) {
    RecordingStream::Log log;
    auto writer = makeOutStreamWriter(std::make_unique<RecordingStream>(log));
    // The pieces arrive in the order channel 1, 0, 1. Channel 0 still goes out first, and both
    // pieces of channel 1 are joined in one buffer.
    put(*writer, 1, {0x11});
    put(*writer, 0, {0x01});
    put(*writer, 1, {0x12});
    EXPECT_TRUE(log.calls.empty()) << "nothing goes out before the transaction ends";
    EXPECT_EQ(writer->endTransaction(), 0);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"sendBuffer", "sendBuffer", "endTransaction"}));
    EXPECT_EQ(log.buffers, (std::vector<std::vector<std::uint8_t>>{{0x01}, {0x11, 0x12}}));
}

TEST(OutStreamWriter, ABufferGoesOutWhenAPieceNoLongerFitsOrItIsFull) {
    RecordingStream::Log log;
    auto writer = makeOutStreamWriter(std::make_unique<RecordingStream>(log));
    put(*writer, 0, std::vector<std::uint8_t>(65000, 1));
    // 65536 - 65000 leaves 536 bytes, so the request for 1000 hands the open buffer on and returns
    // room in a new one. A piece is not split between buffers.
    std::uint8_t* fresh = writer->getBuffer(1000, 0);
    ASSERT_EQ(log.buffers.size(), 1u) << "the open buffer had room for 536 bytes only";
    EXPECT_EQ(log.buffers[0].size(), 65000u);
    ASSERT_NE(fresh, nullptr);
    // Commits nothing, yet it counts as the first of the 1024 commits that the new buffer allows.
    writer->commit(fresh, 0);

    // Assigns into the same object, so the stream's reference to it stays good; the scripted
    // result is cleared too and has to be set afterwards.
    log = {};
    log.sendResult = -31;
    // Together with the empty commit above these make 1023, one below the limit, so nothing has
    // gone out yet and the scripted error has not been met.
    for (int i = 0; i < 1022; ++i)
        put(*writer, 0, {static_cast<std::uint8_t>(i)});
    EXPECT_TRUE(log.calls.empty());
    std::uint8_t* room = writer->getBuffer(1, 0);
    // The error of sendBuffer comes back through the commit that caused the hand-over. The buffer
    // is given up all the same, so the writer stays usable.
    EXPECT_EQ(writer->commit(room + 1, 0), -31) << "the 1024th commit hands the buffer on";
    EXPECT_EQ(log.buffers.size(), 1u);
    EXPECT_NE(writer->getBuffer(1, 0), nullptr) << "the next request takes a fresh buffer";
}

TEST(OutStreamWriter, CallerErrorsAreAssertionsThatTouchNoMemory) {
    test::AssertWorld world;
    RecordingStream::Log log;
    auto writer = makeOutStreamWriter(std::make_unique<RecordingStream>(log));
    std::uint8_t outside[4];
    // Four misuses, one assertion each: a channel number out of range, a piece one byte larger
    // than a whole buffer, a commit on a channel that never asked for room, and a commit past the
    // end of the buffer.
    EXPECT_EQ(writer->getBuffer(1, 16), nullptr);
    EXPECT_EQ(writer->getBuffer(65537, 0), nullptr);
    EXPECT_EQ(writer->commit(outside, 3), -22);
    std::uint8_t* room = writer->getBuffer(8, 2);
    EXPECT_EQ(writer->commit(room + 70000, 2), -22);
    EXPECT_EQ(world.recorder.count(), 4u);
}

TEST(OutStreamWriter, FlagChangesCloseTheTransactionOnce) {
    RecordingStream::Log log;
    auto writer = makeOutStreamWriter(std::make_unique<RecordingStream>(log));
    // The first call is passed on even though the flags are 0, as no flags have been announced
    // before. After that, only a value that differs in effect reaches the stream.
    writer->setFlags(0);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"endTransaction", "setFlags 0"}));
    writer->setFlags(0);
    writer->setFlags(6);
    EXPECT_EQ(log.calls.size(), 2u) << "6 acts like 0";
    put(*writer, 0, {5});
    // The pending byte belongs to the old flags, so it is sent and its transaction ended before
    // the new flags are set.
    writer->setFlags(1);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"endTransaction", "setFlags 0", "sendBuffer",
                                                   "endTransaction", "setFlags 1"}));
}

TEST(OutStreamWriter, FlushesEndTheTransactionAndPassOnFlushEvents) {
    RecordingStream::Log log;
    auto writer = makeOutStreamWriter(std::make_unique<RecordingStream>(log));
    FlushEvents events;
    writer->addHandler(&events);
    put(*writer, 0, {1});
    sys::FlushToken token;
    token.words[0] = 7;
    token.words[1] = 9;
    // The event comes from the stream and is passed on by the writer to its own handlers, with the
    // two token words unchanged.
    EXPECT_EQ(writer->asyncFlush(token), 0);
    // Nothing is pending by now, and the transaction is ended again nevertheless; no empty buffer
    // is sent.
    EXPECT_EQ(writer->flush(), 0);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"sendBuffer", "endTransaction", "asyncFlush 7",
                                                   "endTransaction", "flush"}));
    ASSERT_EQ(events.events.size(), 1u);
    EXPECT_EQ(events.events[0].first, 7u);
    EXPECT_EQ(events.events[0].second, 9u);
    writer->removeHandler(&events);

    put(*writer, 0, {2});
    log.calls.clear();
    // The byte 2 is still in the open buffer and is dropped, so a caller has to flush before
    // letting a writer go.
    writer.reset();
    EXPECT_TRUE(log.calls.empty()) << "a destroyed writer sends nothing";
}

// An input side that never has data. Its -138 must come back unchanged through the pair's read.
class NoInput : public InStream {
public:
    std::int32_t read(std::uint8_t*, std::uint64_t) override { return -138; }
    sys::IWaitable* dataWaitable() override { return nullptr; }
    bool failed() const override { return false; }
};

TEST(WriterReader, WritesEachMessageAndFlushesAtOnce) {
    RecordingStream::Log log;
    auto pair =
        makeWriterReader(std::make_unique<RecordingStream>(log), std::make_unique<NoInput>());
    EXPECT_EQ(pair->write({1, 2, 3}), 0);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"endTransaction", "setFlags 0", "sendBuffer",
                                                   "endTransaction", "flush"}));
    EXPECT_EQ(log.buffers.back(), (std::vector<std::uint8_t>{1, 2, 3}));
    std::vector<std::uint8_t> buffer(8);
    EXPECT_EQ(pair->read(buffer), -138);

    // The message of 70000 bytes is larger than a 65536-byte buffer, which is an assertion failure
    // and needs a root to be recorded in.
    test::AssertWorld world;
    log.calls.clear();
    EXPECT_NE(pair->write(std::vector<std::uint8_t>(70000)), 0);
    EXPECT_TRUE(std::find(log.calls.begin(), log.calls.end(), "flush") == log.calls.end())
        << "a failed commit is not flushed";
}

// A writer that records what the sink writer asks of it.
class RecordingWriter : public Writer {
public:
    std::uint8_t* getBuffer(std::uint64_t size, std::uint32_t channel) override {
        calls.push_back("getBuffer " + std::to_string(size) + " " + std::to_string(channel));
        return room;
    }
    std::int32_t commit(std::uint8_t* end, std::uint32_t) override {
        // Logs the length as the distance from room, which holds because getBuffer returns the
        // start of room for whatever size is asked.
        calls.push_back("commit " + std::to_string(end - room));
        return 0;
    }
    std::int32_t endTransaction() override { return 0; }
    std::int32_t flush() override {
        calls.push_back("flush");
        return 0;
    }
    std::int32_t asyncFlush(const sys::FlushToken& token) override {
        notify(sys::flushEventOf(token));
        return 0;
    }
    void setFlags(std::uint16_t flags) override {
        calls.push_back("setFlags " + std::to_string(flags));
    }
    std::vector<std::string> calls;
    std::uint8_t room[64] = {};
};

TEST(BufferSinkWriter, DerivesFlagsFromTheBlockClassAndPassesFlushesOn) {
    RecordingWriter writer;
    {
        // Lives in an inner scope, so that the calls made up to and including its destruction are
        // all in the log when it is compared.
        BufferSinkWriter sink(&writer);
        FlushEvents events;
        sink.asyncFlushSource().addHandler(&events);
        auto buffer = sink.acquire(40, 0, 3);
        EXPECT_EQ(buffer.data, writer.room);
        EXPECT_EQ(buffer.size, 40u);
        // The caller used 12 of the 40 bytes it asked for. The commit goes by the size left in the
        // buffer, so the writer sees "commit 12".
        buffer.size = 12;
        sink.commit(buffer, 3);
        // Block class 1 means flags 2 and class 0 means flags 0. The second request of class 1
        // sets no flags again, and going back to class 0 does.
        sink.acquire(10, 1, 0);
        sink.acquire(10, 1, 0);
        sink.acquire(10, 0, 0);
        // A buffer without data is not passed on: the expected calls have no second commit,
        // although its size is 5.
        sink.commit(encoder::SinkBuffer{nullptr, 5}, 0);
        EXPECT_EQ(sink.asyncFlush(encoder::FlushToken{4, 5}), 0);
        ASSERT_EQ(events.events.size(), 1u);
        EXPECT_EQ(events.events[0].first, 4u);
        EXPECT_EQ(events.events[0].second, 5u);
        sink.asyncFlushSource().removeHandler(&events);
    }
    EXPECT_EQ(writer.calls,
              (std::vector<std::string>{"setFlags 0", "getBuffer 40 3", "commit 12", "setFlags 2",
                                        "getBuffer 10 0", "getBuffer 10 0", "setFlags 0",
                                        "getBuffer 10 0", "flush"}));
}

} // namespace
} // namespace vx::nazo::vx3::transport
