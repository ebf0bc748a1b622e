/*
 * Checks the named pipe classes from the packet connection down to the Win32Pipe below it, with
 * both ends in one process. Most tests make a server first, since its name must exist before a
 * client can open it, then connect the client and then let the server complete the connection.
 * Packets are sent from one end and received at the other, and failures are checked by the
 * exception and by the state the pipe is left in. Pipe names differ from test to test, so a
 * leftover pipe does not disturb the next one.
 */
#include "core/platform/pipe/IpcPipeClient.h"
#include "core/platform/pipe/IpcPipeServer.h"
#include "core/platform/pipe/SimulatorPipeNames.h"
#include "core/platform/pipe/Win32Pipe.h"
#include "core/sys/errors/Exceptions.h"
#include "os/Error.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace vx::sys {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

std::string uniquePipeName(const char* base) {
    // The counter tells apart names made within one clock tick of this process; the clock part
    // makes a clash with another run unlikely.
    static std::atomic<int> counter{0};
    return std::string(base) + "_" +
           std::to_string(Clock::now().time_since_epoch().count() % 100000000) + "_" +
           std::to_string(counter++);
}

std::unique_ptr<IpcPipeServer> serverOf(const std::string& name, std::uint32_t bufferSize = 4096) {
    return std::make_unique<IpcPipeServer>(name, bufferSize, nullptr, true, AccessAll);
}

// The member order matters: the name is made first, then the server that listens on it, then the
// client.
struct PipePair {
    std::string name = uniquePipeName("vxPair");
    std::unique_ptr<IpcPipeServer> server = serverOf(name);
    IpcPipeClient client{name, "test"};

    PipePair() {
        EXPECT_EQ(server->getState(), PipeState::Listening);
        // The client goes first: the server already listens after its construction, and its own
        // connect then finds the client there.
        EXPECT_TRUE(client.connect(1000, false));
        EXPECT_TRUE(server->connect(1000, false));
    }
};

// Waits for a packet and receives it; at most two seconds.
bool receiveWithin(PacketConn& connection, Bytes& packet) {
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < deadline) {
        if (connection.receive(packet))
            return true;
        // The result of the wait is ignored, because the next turn tries to receive anyway and the
        // deadline ends the loop.
        connection.getReadWaitable().wait(100000);
    }
    return false;
}

class StateRecorder : public EventTemplate<StateChangeEvent<PipeState::Enum>>::Handler {
public:
    void handle(const EventTemplate<StateChangeEvent<PipeState::Enum>>::Source*,
                const StateChangeEvent<PipeState::Enum>& event) override {
        changes.push_back(event);
    }
    // Filled without a lock; the test reads it after its Listen has ended.
    std::vector<StateChangeEvent<PipeState::Enum>> changes;
};

TEST(PipeState, NamesAreTheTextsOfTheLogs) {
    // A value outside the enumeration, such as 7, is shown as its number.
    const std::pair<PipeState::Enum, const char*> cases[] = {
        {PipeState::NotCreated, "NotCreated"},     {PipeState::NotConnected, "NotConnected"},
        {PipeState::Listening, "Listening"},       {PipeState::Connected, "Connected"},
        {PipeState::Disconnected, "Disconnected"}, {static_cast<PipeState::Enum>(7), "7"},
    };
    for (const auto& [state, text] : cases)
        EXPECT_EQ(PipeState::name(state), text);
}

TEST(SimulatorPipeNames, FollowTheMarkerWithTheEndpointSuffixes) {
    // The text before the marker is dropped and the rest starts the names. With true as the second
    // argument the bulk names stay empty and the control names end in _DFU; a text without the
    // marker gives no names.
    const auto names = simulatorPipeNames("\\\\?\\usb#VX_PIPE_NAZOSIM_7", false);
    ASSERT_TRUE(names);
    EXPECT_EQ(names->bulkOut, "VX_PIPE_NAZOSIM_7_BULK_OUT");
    EXPECT_EQ(names->bulkIn, "VX_PIPE_NAZOSIM_7_BULK_IN");
    EXPECT_EQ(names->controlOut, "VX_PIPE_NAZOSIM_7_CONTROL_OUT");
    EXPECT_EQ(names->controlIn, "VX_PIPE_NAZOSIM_7_CONTROL_IN");
    const auto download = simulatorPipeNames("VX_PIPE_NAZOSIM_7", true);
    ASSERT_TRUE(download);
    EXPECT_TRUE(download->bulkOut.empty() && download->bulkIn.empty());
    EXPECT_EQ(download->controlOut, "VX_PIPE_NAZOSIM_7_CONTROL_OUT_DFU");
    EXPECT_EQ(download->controlIn, "VX_PIPE_NAZOSIM_7_CONTROL_IN_DFU");
    EXPECT_FALSE(simulatorPipeNames("VX_TCP_NAZOSIM_1.2.3.4_10", false));
}

TEST(IpcPipe, PacketsArriveWholeOneByOneBothWays) {
    PipePair pair;
    EXPECT_EQ(pair.client.getState(), PipeState::Connected);
    EXPECT_EQ(pair.server->getState(), PipeState::Connected);

    Bytes packet;
    // An empty pipe gives false and leaves the connection up, unlike a broken one, which throws.
    EXPECT_FALSE(pair.server->receive(packet));
    EXPECT_EQ(pair.server->getState(), PipeState::Connected);
    EXPECT_FALSE(pair.client.send({}));

    // Both packets are sent before the first is read, so 300 and 3 bytes may lie in the pipe
    // together and must still come out separately.
    ASSERT_TRUE(pair.client.send(Bytes(300, 0xA5)));
    ASSERT_TRUE(pair.client.send({1, 2, 3}));
    ASSERT_TRUE(receiveWithin(*pair.server, packet));
    EXPECT_EQ(packet, Bytes(300, 0xA5));
    // A look at the next packet leaves it in the pipe.
    Bytes first(2);
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    // The second packet may not be visible yet, so the look is repeated until the deadline. Two
    // bytes of the three-byte packet are enough for it to succeed.
    while (!pair.server->peek(first) && Clock::now() < deadline)
        pair.server->getReadWaitable().wait(100000);
    EXPECT_EQ(first, (Bytes{1, 2}));
    ASSERT_TRUE(pair.server->receive(packet));
    EXPECT_EQ(packet, (Bytes{1, 2, 3}));

    ASSERT_TRUE(pair.server->send({9}));
    ASSERT_TRUE(receiveWithin(pair.client, packet));
    EXPECT_EQ(packet, Bytes{9});
}

TEST(IpcPipe, AShortPacketUnderPeekBreaksTheConnectionWithEndOfFile) {
    PipePair pair;
    ASSERT_TRUE(pair.client.send({1, 2}));
    // Waits until the packet has arrived; otherwise the look could meet an empty pipe instead of
    // one holding two of the four bytes asked for.
    ASSERT_TRUE(pair.server->getReadWaitable().wait(2000000));
    Bytes four(4);
    try {
        pair.server->peek(four);
        FAIL() << "no exception";
    } catch (const SystemMessageException& error) {
        EXPECT_EQ(error.getMessageId(), IpcPipe::PipeFailure);
        EXPECT_EQ(error.getSystemError(), 38u);
    }
    EXPECT_EQ(pair.server->getState(), PipeState::Disconnected);
    try {
        // The failed look has disconnected the pipe, and in that state asking for the connect flag
        // is itself an error.
        pair.server->getConnectFlag();
        FAIL() << "no exception";
    } catch (const Failure& failure) {
        EXPECT_STREQ(failure.what(), "getConnectFlag called with bad state");
    }
}

TEST(IpcPipe, AClientWaitsForAServerThatComesLater) {
    const std::string name = uniquePipeName("vxLate");
    std::unique_ptr<IpcPipeServer> server;
    // The server appears after 250 ms, well within the 1000 given to the client's connect, so the
    // client has to keep trying.
    std::thread creator([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        server = serverOf(name);
    });
    IpcPipeClient client(name, "late");
    StateRecorder recorder;
    {
        EventTemplate<StateChangeEvent<PipeState::Enum>>::Listen listen(&recorder, &client);
        EXPECT_TRUE(client.connect(1000, false));
        // The other thread assigns server, so it must have ended before this one uses the pointer.
        creator.join();
    }
    // One change in all: the attempts made before the server existed must not be reported as
    // changes of state.
    ASSERT_EQ(recorder.changes.size(), 1u);
    EXPECT_EQ(recorder.changes[0].previous, PipeState::NotConnected);
    EXPECT_EQ(recorder.changes[0].current, PipeState::Connected);
    EXPECT_TRUE(server->connect(1000, false));
}

TEST(IpcPipe, AClientWithoutServerAndNoTimeGivesUpAtOnce) {
    IpcPipeClient client(uniquePipeName("vxNobody"), "alone");
    const auto start = Clock::now();
    EXPECT_FALSE(client.connect(0, true));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(client.getState(), PipeState::NotConnected);
}

TEST(IpcPipe, ASecondServerOfANameIsRefused) {
    // Where the platform does not enforce a single first instance, the second server would be
    // accepted, so the test gives the reason and stops.
    if (const std::string reason = os::testing::firstPipeInstanceUnenforcedReason();
        !reason.empty())
        GTEST_SKIP() << reason;
    const std::string name = uniquePipeName("vxSquat");
    // Kept alive to the end of the test, as the name is refused only while its first server holds
    // it.
    const auto first = serverOf(name);
    try {
        serverOf(name);
        FAIL() << "a second server took the name";
    } catch (const SystemMessageException& error) {
        EXPECT_EQ(error.getMessageId(), IpcPipe::PipeFailure);
        EXPECT_EQ(error.getSystemError(), os::ErrorAccessDenied);
    }
}

TEST(IpcPipe, ServerMisuseIsAFailure) {
    const std::string name = uniquePipeName("vxEarly");
    const auto server = serverOf(name);
    try {
        // No client has been waited for, so the call throws and also leaves the server
        // disconnected instead of listening.
        server->finishConnectToClient();
        FAIL() << "no exception";
    } catch (const Failure& failure) {
        EXPECT_STREQ(failure.what(), "client called finishConnectToClient without first "
                                     "waiting, tsk, disconnecting.");
    }
    EXPECT_EQ(server->getState(), PipeState::Disconnected);
}

TEST(IpcPipe, AWriteNobodyReadsFailsAfterFiveSecondsAsABrokenPipe) {
    PipePair pair;
    const Bytes large(32768, 0x11);
    const auto start = Clock::now();
    try {
        // Nobody receives at the server's end. The loop offers 4096 times 32768 bytes, 128 MiB,
        // far beyond the 4096-byte buffer size of the server, so a write must block long before
        // the loop ends.
        for (int i = 0; i < 4096; ++i)
            pair.client.send(large);
        FAIL() << "every write was taken";
    } catch (const SystemMessageException& error) {
        EXPECT_EQ(error.getSystemError(), os::ErrorBrokenPipe);
    }
    // The bound lies 100 ms below five seconds, so a slightly early timer does not fail the test.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(4900));
    EXPECT_EQ(pair.client.getState(), PipeState::Disconnected);
}

TEST(Win32Pipe, AnOpenPipeIsNotOpenedAgain) {
    const std::string name = "\\\\.\\pipe\\" + uniquePipeName("vxTwice");
    win32::Win32Pipe server;
    int result = 0;
    std::uint32_t error = 0;
    server.createServer({name, 512}, result, error);
    // Pending is the normal outcome here: the pipe exists and waits for a client. The second call
    // must then report AlreadyOpen and leave the first pipe as it is, since the client below still
    // connects to it.
    EXPECT_EQ(error, os::ErrorIoPending);
    server.createServer({name, 512}, result, error);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(error, win32::Win32Pipe::AlreadyOpen);

    win32::Win32Pipe client;
    client.openClient(name, result, error);
    EXPECT_EQ(result, 1);
    client.openClient(name, result, error);
    EXPECT_EQ(error, win32::Win32Pipe::AlreadyOpen);

    // A write done at once raises the write flag at once.
    const char message[] = "now";
    client.write({message, 3}, result, error);
    // A wait of 0 only looks at the flag, so it must be up by the time write returns.
    EXPECT_TRUE(client.getWaitable(win32::Win32Pipe::WriteResult).wait(0));
    EXPECT_THROW(client.getWaitable(7), std::invalid_argument);

    // No data has been sent to the client, so its read is still outstanding when close is called,
    // and close has to cope with that.
    client.startRead(result, error);
    client.close();
    EXPECT_FALSE(client.isOpen());
}

} // namespace
} // namespace vx::sys
