/*
 * Exercises message pipes with both ends in one process: connecting, whole and partial reads,
 * cancelling, closing and access rights. An operation starts with an Overlapped record and either
 * ends at once or returns false with ErrorIoPending; the record's event and overlappedResult then
 * tell how it ended, so record and buffer must last until then. Record gives an operation its own
 * event, and Connected performs the handshake several tests begin with. lastError tells of the
 * latest failure, so it is read before another call can change it.
 */
#include "os/MessagePipe.h"
#include "os/Error.h"
#include "os/Event.h"
#include "os/Security.h"
#include "os/Testing.h"
#include "os/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace vx::os {
namespace {

// The clock part tells runs apart and the counter tells calls apart, so two names taken in the
// same tick still differ.
std::string uniquePipeName(const char* base) {
    static std::atomic<int> counter{0};
    return std::string("\\\\.\\pipe\\") + base + "_" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 100000000) +
           "_" + std::to_string(counter++);
}

// An overlapped record with an event of its own.
struct Record {
    pipe::Overlapped overlapped;
    Record() { overlapped.event = createEvent(true, false, ""); }
    // The event goes away with the record, so a record has to stay in scope until its operation
    // has ended.
    ~Record() { closeHandle(overlapped.event); }
};

// A server end and a client end joined to each other and closed together. A test that closes one
// end itself sets that member to null, or the destructor would close the same handle a second
// time.
struct Connected {
    Handle server = nullptr;
    Handle client = nullptr;
    Record connect;

    explicit Connected(const std::string& name) {
        server = pipe::createServer(name, 4096);
        EXPECT_NE(server, nullptr);
        // No client exists yet, so the connect stays pending; opening the client below completes
        // it and signals the event.
        EXPECT_FALSE(pipe::connectServer(server, connect.overlapped));
        EXPECT_EQ(lastError(), ErrorIoPending);
        client = pipe::openClient(name);
        EXPECT_NE(client, nullptr);
        // On Windows a newly opened client end reads plain bytes, so reading by message has to be
        // asked for.
        EXPECT_TRUE(pipe::setMessageReadMode(client));
        EXPECT_EQ(waitForSingleObject(connect.overlapped.event, 2000), WaitObject0);
        std::uint32_t bytes = 0;
        EXPECT_TRUE(pipe::overlappedResult(server, connect.overlapped, bytes, false));
    }
    ~Connected() {
        closeHandle(client);
        closeHandle(server);
    }
};

// Writes one message and waits for its end, giving true only if all its bytes went out. The record
// is local, so a write that was started must be over before the return.
bool write(Handle pipe, const std::string& text) {
    Record record;
    if (!pipe::writeFile(pipe, text.data(), static_cast<std::uint32_t>(text.size()),
                         record.overlapped) &&
        lastError() != ErrorIoPending)
        return false;
    std::uint32_t bytes = 0;
    return pipe::overlappedResult(pipe, record.overlapped, bytes, true) && bytes == text.size();
}

TEST(MessagePipe, AClientThatCameFirstIsReportedAsConnected) {
    const std::string name = uniquePipeName("vxFirst");
    const Handle server = pipe::createServer(name, 512);
    ASSERT_NE(server, nullptr);
    const Handle client = pipe::openClient(name);
    ASSERT_NE(client, nullptr);
    Record record;
    // The client is already there, so nothing is left to wait for. The call still returns false,
    // and the error alone tells a finished connection from a pending one.
    EXPECT_FALSE(pipe::connectServer(server, record.overlapped));
    EXPECT_EQ(lastError(), ErrorPipeConnected);
    closeHandle(client);
    closeHandle(server);
}

TEST(MessagePipe, TheServersAccessListAdmitsOnlyItsOwnUser) {
    if (const std::string reason = testing::pipeAccessListUnmodelledReason(); !reason.empty())
        GTEST_SKIP() << reason;
    security::Token token = nullptr;
    ASSERT_TRUE(security::openProcessToken(token));
    std::string own;
    const security::Sid user = security::tokenUserSid(token);
    ASSERT_NE(user, nullptr);
    // The outcome is kept until SID and token are released, because a failed ASSERT leaves the
    // test at once.
    const bool named = security::sidToString(user, own);
    security::localFree(user);
    closeHandle(token);
    ASSERT_TRUE(named);
    const Handle server = pipe::createServer(uniquePipeName("vxAccess"), 512);
    ASSERT_NE(server, nullptr);
    std::string text;
    ASSERT_EQ(security::daclText(server, security::KernelObject, text), 0u);
    closeHandle(server);
    // Every entry admits the own user, and there is one: no entry for everyone or anonymous.
    std::size_t entries = 0;
    // Each entry is a bracketed group of fields split by semicolons, the first being its kind and
    // the last its account. In (A;;FA;;;S-1-5-21-1-2-3-1000) the kind is A, for allow, and the
    // text after the last semicolon is the SID to compare.
    for (std::size_t open = text.find('('); open != std::string::npos;
         open = text.find('(', open + 1)) {
        const std::size_t close = text.find(')', open);
        ASSERT_NE(close, std::string::npos) << text;
        const std::string entry = text.substr(open + 1, close - open - 1);
        EXPECT_EQ(entry.rfind("A;", 0), 0u) << text;
        EXPECT_EQ(entry.substr(entry.rfind(';') + 1), own) << text;
        ++entries;
    }
    EXPECT_EQ(entries, 1u) << text;
}

TEST(MessagePipe, ANameInUseCannotBeServedAgainNorOpenedTwice) {
    const std::string name = uniquePipeName("vxTaken");
    Connected pair(name);
    if (testing::firstPipeInstanceUnenforcedReason().empty()) {
        EXPECT_EQ(pipe::createServer(name, 512), nullptr);
        EXPECT_EQ(lastError(), ErrorAccessDenied);
    }
    // The only instance already has its client, so the name is busy; a name that nobody serves
    // gives ErrorFileNotFound instead.
    EXPECT_EQ(pipe::openClient(name), nullptr);
    EXPECT_EQ(lastError(), ErrorPipeBusy);
    EXPECT_EQ(pipe::openClient(uniquePipeName("vxAbsent")), nullptr);
    EXPECT_EQ(lastError(), ErrorFileNotFound);
    EXPECT_FALSE(pipe::waitForPipe(uniquePipeName("vxAbsent"), 100));
    EXPECT_EQ(lastError(), ErrorFileNotFound);
}

TEST(MessagePipe, MessagesArriveWholeAndCanBeLookedAtFirst) {
    Connected pair(uniquePipeName("vxMessages"));
    Record zeroRead;
    unsigned char none = 0;
    // A read of zero bytes serves as a signal that a message has come, without taking any of it.
    const bool done = pipe::readFile(pair.server, &none, 0, zeroRead.overlapped);
    EXPECT_TRUE(done || lastError() == ErrorIoPending || lastError() == ErrorMoreData);
    EXPECT_EQ(waitForSingleObject(zeroRead.overlapped.event, 0), WaitTimeout);

    ASSERT_TRUE(write(pair.client, "first message"));
    ASSERT_TRUE(write(pair.client, "second"));
    ASSERT_EQ(waitForSingleObject(zeroRead.overlapped.event, 2000), WaitObject0);
    // Starts at 1 so that the zero expected below must have been written by the call.
    std::uint32_t bytes = 1;
    // The read had no room for the waiting 13 bytes, so it ends as a failure with ErrorMoreData,
    // and the message stays for the peek and the reads that follow.
    EXPECT_FALSE(pipe::overlappedResult(pair.server, zeroRead.overlapped, bytes, false));
    EXPECT_EQ(lastError(), ErrorMoreData);
    EXPECT_EQ(bytes, 0u);

    char buffer[32] = {};
    std::uint32_t copied = 0;
    std::uint32_t left = 0;
    // Copies 5 of the 13 bytes and reports the other 8; the 6 bytes of "second" are not counted,
    // as they belong to the next message. Nothing is removed, so the next read starts at "first"
    // again.
    ASSERT_TRUE(pipe::peekMessage(pair.server, buffer, 5, copied, left));
    EXPECT_EQ(copied, 5u);
    EXPECT_EQ(left, 8u);
    EXPECT_EQ(std::string(buffer, 5), "first");

    // A short read gives the first bytes and "more data"; the rest comes next.
    Record data;
    // The return value can be ignored, since overlappedResult waits and gives the outcome either
    // way. The six bytes are "first" and its space, which leaves "message".
    pipe::readFile(pair.server, buffer, 6, data.overlapped);
    ASSERT_FALSE(pipe::overlappedResult(pair.server, data.overlapped, bytes, true));
    EXPECT_EQ(lastError(), ErrorMoreData);
    EXPECT_EQ(bytes, 6u);
    Record rest;
    // The buffer has room for "message" and "second" together, but a read stops at the end of a
    // message, so they take two reads.
    pipe::readFile(pair.server, buffer, sizeof buffer, rest.overlapped);
    ASSERT_TRUE(pipe::overlappedResult(pair.server, rest.overlapped, bytes, true));
    EXPECT_EQ(std::string(buffer, bytes), "message");
    Record second;
    pipe::readFile(pair.server, buffer, sizeof buffer, second.overlapped);
    ASSERT_TRUE(pipe::overlappedResult(pair.server, second.overlapped, bytes, true));
    EXPECT_EQ(std::string(buffer, bytes), "second");
}

TEST(MessagePipe, CancellingEndsAPendingReadAndAClosedPeerBreaksThePipe) {
    Connected pair(uniquePipeName("vxCancel"));
    Record zeroRead;
    unsigned char none = 0;
    ASSERT_FALSE(pipe::readFile(pair.server, &none, 0, zeroRead.overlapped));
    ASSERT_EQ(lastError(), ErrorIoPending);
    EXPECT_TRUE(pipe::isPending(zeroRead.overlapped));
    EXPECT_TRUE(pipe::cancelIo(pair.server));
    std::uint32_t bytes = 0;
    // Waits for the read to end, because a cancelled read still holds its record until it has
    // completed.
    EXPECT_FALSE(pipe::overlappedResult(pair.server, zeroRead.overlapped, bytes, true));
    EXPECT_EQ(lastError(), 995u);
    EXPECT_FALSE(pipe::isPending(zeroRead.overlapped));

    // Cancelling ends the read but not the connection: a new read can be started, and it is the
    // closing of the client that ends this one.
    Record again;
    ASSERT_FALSE(pipe::readFile(pair.server, &none, 0, again.overlapped));
    closeHandle(pair.client);
    pair.client = nullptr;
    EXPECT_FALSE(pipe::overlappedResult(pair.server, again.overlapped, bytes, true));
    EXPECT_EQ(lastError(), ErrorBrokenPipe);
}

// Each end's operations wait on the descriptor while the other end's run on another thread: a
// pending read or write that the polling thread took up late, or not at all, loses a message or
// leaves its waiter waiting.
TEST(MessagePipe, MessagesWrittenOnOneThreadWhileTheOtherReadsAllArriveInOrder) {
    Connected pair(uniquePipeName("vxBusy"));
    constexpr int Messages = 500;
    // Larger than a quarter of the buffer, so that writes wait for the reader.
    constexpr std::size_t Size = 1500;
    const auto messageOf = [](int index) {
        // Message 27 is 1500 times "b" followed by "27". The number at the end tells it from
        // message 1, which has the same letter, so a lost or swapped message is noticed.
        return std::string(Size, static_cast<char>('a' + index % 26)) + std::to_string(index);
    };
    std::atomic<int> written{0};
    std::thread writer([&] {
        for (int index = 0; index < Messages; ++index) {
            const std::string text = messageOf(index);
            Record record;
            // On a failure the thread just ends. The reader's waits have a limit, so the test
            // still finishes, and the count of written messages shows how far it came.
            if (!pipe::writeFile(pair.client, text.data(), static_cast<std::uint32_t>(text.size()),
                                 record.overlapped) &&
                lastError() != ErrorIoPending)
                return;
            if (waitForSingleObject(record.overlapped.event, 5000) != WaitObject0)
                return;
            std::uint32_t bytes = 0;
            if (!pipe::overlappedResult(pair.client, record.overlapped, bytes, false) ||
                bytes != text.size())
                return;
            ++written;
        }
    });
    int read = 0;
    for (; read < Messages; ++read) {
        // The index adds at most three digits to the 1500 letters, so a whole message fits into
        // one read.
        char buffer[Size + 16];
        Record record;
        // Failures in this loop break instead of using ASSERT: returning from the test before the
        // join would destroy a running thread object, which ends the whole process.
        if (!pipe::readFile(pair.server, buffer, sizeof buffer, record.overlapped) &&
            lastError() != ErrorIoPending) {
            ADD_FAILURE() << "message " << read << ", error " << lastError();
            break;
        }
        // A wait with a limit on the event turns a missed wake-up into a failure after five
        // seconds instead of a test that hangs.
        if (waitForSingleObject(record.overlapped.event, 5000) != WaitObject0) {
            ADD_FAILURE() << "message " << read << " never came";
            break;
        }
        std::uint32_t bytes = 0;
        if (!pipe::overlappedResult(pair.server, record.overlapped, bytes, false) ||
            std::string(buffer, bytes) != messageOf(read)) {
            ADD_FAILURE() << "message " << read << " failed or is not the one written";
            break;
        }
    }
    // The thread uses pair and written by reference, so it must be over before the count is
    // checked and before they leave scope.
    writer.join();
    EXPECT_EQ(read, Messages);
    EXPECT_EQ(written.load(), Messages);
}

// Closing an end waits until its descriptor is no longer polled: a socket still polled is not
// released by its close, and its peer would not see the pipe broken until the poll ends.
TEST(MessagePipe, AnEndClosedWithAReadPendingIsBrokenForItsPeerAtOnce) {
    // Whether the close meets a poll in progress is a matter of timing, so a single round would
    // prove little.
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Connected pair(uniquePipeName("vxClosed"));
        Record pending;
        char buffer[16];
        ASSERT_FALSE(pipe::readFile(pair.server, buffer, sizeof buffer, pending.overlapped));
        ASSERT_EQ(lastError(), ErrorIoPending);
        ASSERT_TRUE(closeHandle(pair.server));
        pair.server = nullptr;
        EXPECT_EQ(waitForSingleObject(pending.overlapped.event, 2000), WaitObject0)
            << "the close ends the read";
        std::uint32_t copied = 0;
        std::uint32_t left = 0;
        // There is no waiting or second try here: the first look after the close must already find
        // the pipe broken.
        EXPECT_FALSE(pipe::peekMessage(pair.client, buffer, sizeof buffer, copied, left));
        EXPECT_EQ(lastError(), ErrorBrokenPipe);
    }
}

} // namespace
} // namespace vx::os
