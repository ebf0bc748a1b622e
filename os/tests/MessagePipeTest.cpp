#include "os/MessagePipe.h"
#include "os/Error.h"
#include "os/Event.h"
#include "os/Testing.h"
#include "os/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>

namespace vx::os {
namespace {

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
    ~Record() { closeHandle(overlapped.event); }
};

struct Connected {
    Handle server = nullptr;
    Handle client = nullptr;
    Record connect;

    explicit Connected(const std::string& name) {
        server = pipe::createServer(name, 4096);
        EXPECT_NE(server, nullptr);
        EXPECT_FALSE(pipe::connectServer(server, connect.overlapped));
        EXPECT_EQ(lastError(), ErrorIoPending);
        client = pipe::openClient(name);
        EXPECT_NE(client, nullptr);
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
    EXPECT_FALSE(pipe::connectServer(server, record.overlapped));
    EXPECT_EQ(lastError(), ErrorPipeConnected);
    closeHandle(client);
    closeHandle(server);
}

TEST(MessagePipe, ANameInUseCannotBeServedAgainNorOpenedTwice) {
    const std::string name = uniquePipeName("vxTaken");
    Connected pair(name);
    if (testing::firstPipeInstanceUnenforcedReason().empty()) {
        EXPECT_EQ(pipe::createServer(name, 512), nullptr);
        EXPECT_EQ(lastError(), ErrorAccessDenied);
    }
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
    const bool done = pipe::readFile(pair.server, &none, 0, zeroRead.overlapped);
    EXPECT_TRUE(done || lastError() == ErrorIoPending || lastError() == ErrorMoreData);
    EXPECT_EQ(waitForSingleObject(zeroRead.overlapped.event, 0), WaitTimeout);

    ASSERT_TRUE(write(pair.client, "first message"));
    ASSERT_TRUE(write(pair.client, "second"));
    ASSERT_EQ(waitForSingleObject(zeroRead.overlapped.event, 2000), WaitObject0);
    std::uint32_t bytes = 1;
    EXPECT_FALSE(pipe::overlappedResult(pair.server, zeroRead.overlapped, bytes, false));
    EXPECT_EQ(lastError(), ErrorMoreData);
    EXPECT_EQ(bytes, 0u);

    char buffer[32] = {};
    std::uint32_t copied = 0;
    std::uint32_t left = 0;
    ASSERT_TRUE(pipe::peekMessage(pair.server, buffer, 5, copied, left));
    EXPECT_EQ(copied, 5u);
    EXPECT_EQ(left, 8u);
    EXPECT_EQ(std::string(buffer, 5), "first");

    // A short read gives the first bytes and "more data"; the rest comes next.
    Record data;
    pipe::readFile(pair.server, buffer, 6, data.overlapped);
    ASSERT_FALSE(pipe::overlappedResult(pair.server, data.overlapped, bytes, true));
    EXPECT_EQ(lastError(), ErrorMoreData);
    EXPECT_EQ(bytes, 6u);
    Record rest;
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
    EXPECT_FALSE(pipe::overlappedResult(pair.server, zeroRead.overlapped, bytes, true));
    EXPECT_EQ(lastError(), 995u);
    EXPECT_FALSE(pipe::isPending(zeroRead.overlapped));

    Record again;
    ASSERT_FALSE(pipe::readFile(pair.server, &none, 0, again.overlapped));
    closeHandle(pair.client);
    pair.client = nullptr;
    EXPECT_FALSE(pipe::overlappedResult(pair.server, again.overlapped, bytes, true));
    EXPECT_EQ(lastError(), ErrorBrokenPipe);
}

} // namespace
} // namespace vx::os
