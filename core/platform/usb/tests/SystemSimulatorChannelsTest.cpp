/*
 * Drives the channels between a simulated USB handle and a simulator process, with the test itself
 * playing the simulator over four named pipes or three TCP listeners on the local machine. The
 * fixture starts the socket layer, switches simulators on and installs the channel factory before
 * a test, then undoes the last two. The server ends are opened first, the handle is created
 * against a name that encodes them, and transfers are checked byte by byte on both ends. Control
 * transfers wait for an answer, so a second thread gives it. The last test covers names and ports
 * that nobody serves.
 */
#include "core/platform/usb/simulators/SystemSimulatorChannels.h"
#include "core/platform/pipe/IpcPipeServer.h"
#include "core/platform/usb/simulators/SimulatedHandle.h"
#include "core/platform/usb/simulators/SimulatorNames.h"
#include "core/platform/usb/tests/LoopbackSimulator.h"
#include "core/platform/usb/tests/ScriptedAdapter.h"
#include "core/sys/tests/engines/EngineTestSupport.h"
#include "os/Socket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <thread>

namespace vx::sys::usb {
namespace system_channels_test {

using Clock = std::chrono::steady_clock;
constexpr std::uint32_t Loopback = 0x7F000001;

// Waits up to two seconds for a packet on the server's end.
Message packetWithin(IpcPipeServer& pipe) {
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    Message packet;
    while (Clock::now() < deadline) {
        if (pipe.receive(packet))
            return packet;
        // The wait only paces the loop: receive is tried again whatever ended the wait, and the
        // deadline alone decides when to give up.
        pipe.getReadWaitable().wait(100000);
    }
    // A timeout gives an empty packet, so a comparison with the expected bytes fails instead of
    // hanging the test.
    return {};
}

// Reads up to two seconds until the count of bytes has arrived (or the peer stopped).
Message bytesWithin(os::net::Socket socket, std::size_t count) {
    Message bytes;
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    // TCP keeps no message borders, so one receive may bring only part of what the peer sent; the
    // loop collects until the count is reached.
    while (bytes.size() < count && Clock::now() < deadline) {
        // A timeout and a failed wait are treated alike: both go back to the deadline check.
        if (os::net::waitSocket(socket, false, 100) <= 0)
            continue;
        std::uint8_t chunk[256];
        const int got = os::net::receiveBytes(socket, chunk, sizeof chunk);
        if (got <= 0)
            break;
        // The whole chunk is kept, so the result can be longer than count when more bytes had
        // already arrived. A comparison with the exact bytes then notices the surplus.
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
}

// A TCP listener of the simulator on a fixed port of 127.0.0.1; bound() is false when the port
// is taken.
class PortListener {
public:
    explicit PortListener(std::uint16_t port) {
        socket_ = os::net::openStreamSocket();
        // The steps depend on each other and stop at the first failure. Once the socket listens,
        // the system completes incoming connections by itself, so a client can connect before
        // accepted() is called.
        bound_ = socket_ != os::net::InvalidSocket &&
                 os::net::bindSocket(socket_, os::net::makeAddress(Loopback, port)) &&
                 os::net::listenSocket(socket_, 2);
    }
    ~PortListener() {
        if (accepted_ != os::net::InvalidSocket)
            os::net::closeSocket(accepted_);
        os::net::closeSocket(socket_);
    }
    // The destructor closes the sockets, so a copy would close them a second time.
    PortListener(const PortListener&) = delete;
    PortListener& operator=(const PortListener&) = delete;

    bool bound() const { return bound_; }
    // The handle's connection; InvalidSocket when none came within two seconds.
    os::net::Socket accepted() {
        // The connection is taken once and kept; later calls return the same socket without
        // waiting again.
        if (accepted_ == os::net::InvalidSocket && os::net::waitSocket(socket_, false, 2000) > 0)
            accepted_ = os::net::acceptConnection(socket_);
        return accepted_;
    }

private:
    os::net::Socket socket_ = os::net::InvalidSocket;
    os::net::Socket accepted_ = os::net::InvalidSocket;
    bool bound_ = false;
};

// The counter separates names made in this process, even within one clock tick; the clock part
// makes a clash with another process running the same tests unlikely.
std::string uniqueSimulatorName() {
    static std::atomic<int> counter{0};
    return "VX_PIPE_NAZOSIM_" +
           std::to_string(Clock::now().time_since_epoch().count() % 100000000) + "_" +
           std::to_string(counter++);
}

class SystemSimulatorChannelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_EQ(os::net::startup(), 0u);
        test::setMachineValue("Core", "EnableUsbSimulators", "yes");
        installSystemSimulatorChannels();
    }
    void TearDown() override {
        // The factory and the setting are global to the process, so both are taken back to keep
        // later tests from seeing simulators.
        setSimulatorChannelFactory(nullptr);
        test::removeMachineValue("Core", "EnableUsbSimulators");
    }

    ScriptedAdapter adapter;
};

TEST_F(SystemSimulatorChannelsTest, APipeSimulatorSeesWholeRequestsAndAnswersOnItsPipes) {
    const std::string name = uniqueSimulatorName();
    const SimulatorPipeNames names = simulatorPipeNames(name, false).value();
    std::unique_ptr<IpcPipeServer> servers[4];
    const std::string pipes[4] = {names.bulkOut, names.bulkIn, names.controlOut, names.controlIn};
    // The server ends must exist before the handle is created, because the handle is the client
    // that connects to them.
    for (int i = 0; i < 4; ++i)
        servers[i] = std::make_unique<IpcPipeServer>(pipes[i], 4096, nullptr, true, AccessAll);
    IpcPipeServer& bulkOut = *servers[0];
    IpcPipeServer& bulkIn = *servers[1];
    IpcPipeServer& controlOut = *servers[2];
    IpcPipeServer& controlIn = *servers[3];

    const auto handle = createSimulatedHandle(adapter.handle, "\\\\x\\\\" + name, false);
    // Getting the adapter's own handle back would mean that no simulated handle was made, and the
    // transfers below would not go through the pipes.
    ASSERT_NE(handle, adapter.handle);
    for (auto& server : servers)
        ASSERT_TRUE(server->connect(2000, false)) << server->getName();

    Message request;
    // controlTransfer blocks until the reply arrives, so the simulator's side needs its own
    // thread. The request is read by the test only after join, which makes the sharing free of a
    // race.
    std::thread simulator([&] {
        request = packetWithin(controlOut);
        controlIn.send(countedReply(Message(18, 0x12)));
    });
    std::uint8_t descriptor[18] = {};
    EXPECT_EQ(handle->controlTransfer(0x80, 6, 0x0100, 0x0409, descriptor, 18, 2000), 18);
    simulator.join();
    // Eight setup bytes plus room for the 18 data bytes make 26, although the data flows towards
    // the host. The size is asserted because the next check reads the first eight bytes.
    ASSERT_EQ(request.size(), 26u);
    // The 16-bit fields travel low byte first: value 0x0100 becomes 00 01, index 0x0409 becomes 09
    // 04 and length 18 becomes 18 0.
    EXPECT_EQ(Message(request.begin(), request.begin() + 8),
              (Message{0x80, 6, 0x00, 0x01, 0x09, 0x04, 18, 0}));
    EXPECT_EQ(descriptor[17], 0x12);

    std::uint8_t out[5] = {1, 2, 3, 4, 5};
    // Both writes are made before the first read, so packets run together would show up as seven
    // bytes in the first comparison.
    EXPECT_EQ(handle->writeSync(0x01, out, 5, 500), 5);
    EXPECT_EQ(handle->writeSync(0x01, out, 2, 500), 2);
    EXPECT_EQ(packetWithin(bulkOut), (Message{1, 2, 3, 4, 5}));
    EXPECT_EQ(packetWithin(bulkOut), (Message{1, 2})) << "one packet per transfer";

    // On a pipe the packet goes without a length in front, since the pipe keeps packets apart. Two
    // bytes into a buffer of four end the read early with a result of 2.
    ASSERT_TRUE(bulkIn.send({9, 8}));
    std::uint8_t in[4] = {};
    EXPECT_EQ(handle->readSync(0x81, in, 4, 2000), 2);
    EXPECT_EQ(in[1], 8);
}

TEST_F(SystemSimulatorChannelsTest, ATcpSimulatorIsReachedOnThePortsOfItsName) {
    // The name's number is 0x1A unless another program holds one of those ports.
    std::uint16_t number = 0x1A;
    std::unique_ptr<PortListener> bulkIn, bulkOut, control;
    // The name carries a single number for all three ports, so they must be free at the same
    // offset. Up to 32 numbers are tried, 0x1A to 0x39; when none fits, the assertion after the
    // loop fails.
    for (; number < 0x1A + 32; ++number) {
        bulkIn = std::make_unique<PortListener>(BulkInBasePort + number);
        bulkOut = std::make_unique<PortListener>(BulkOutBasePort + number);
        control = std::make_unique<PortListener>(ControlBasePort + number);
        if (bulkIn->bound() && bulkOut->bound() && control->bound())
            break;
    }
    ASSERT_TRUE(bulkIn->bound() && bulkOut->bound() && control->bound());
    char hex[8];
    // The number is written in upper-case hexadecimal without a prefix: 0x1A gives a name ending
    // in _1A.
    std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(number));
    const std::string name = std::string("VX_TCP_NAZOSIM_127.0.0.1_") + hex;

    const auto handle = createSimulatedHandle(adapter.handle, "\\\\x\\\\" + name, false);
    ASSERT_NE(handle, adapter.handle);
    const os::net::Socket controlSocket = control->accepted();
    const os::net::Socket bulkOutSocket = bulkOut->accepted();
    const os::net::Socket bulkInSocket = bulkIn->accepted();
    ASSERT_NE(controlSocket, os::net::InvalidSocket);
    ASSERT_NE(bulkOutSocket, os::net::InvalidSocket);
    ASSERT_NE(bulkInSocket, os::net::InvalidSocket);

    Message request;
    std::thread simulator([&] {
        // Nine bytes are expected: eight of setup and one for the data length of 1.
        request = bytesWithin(controlSocket, 9);
        const Message reply = countedReply({0xAB});
        os::net::sendBytes(controlSocket, reply.data(), reply.size());
    });
    std::uint8_t data[1] = {};
    EXPECT_EQ(handle->controlTransfer(0xC0, 3, 0x0201, 0x0004, data, 1, 2000), 1);
    simulator.join();
    // Value 0x0201 is sent as 01 02 and index 0x0004 as 04 00; the length follows as 1 0, and the
    // last 0 is the still empty data byte.
    EXPECT_EQ(request, (Message{0xC0, 3, 0x01, 0x02, 0x04, 0x00, 1, 0, 0}));
    EXPECT_EQ(data[0], 0xAB);

    std::uint8_t out[3] = {4, 5, 6};
    EXPECT_EQ(handle->writeSync(0x01, out, 3, 500), 3);
    EXPECT_EQ(bytesWithin(bulkOutSocket, 3), (Message{4, 5, 6})) << "bulk out carries no atoms";

    // The first two bytes are the count, low byte first: 2 0 announces the two bytes 0x33 and
    // 0x44. The read returns 2 and not 4, so the count is stripped before the data reaches the
    // caller.
    const Message atom = {2, 0, 0x33, 0x44};
    os::net::sendBytes(bulkInSocket, atom.data(), atom.size());
    std::uint8_t in[8] = {};
    EXPECT_EQ(handle->readSync(0x81, in, 8, 2000), 2) << "bulk in carries atoms";
    EXPECT_EQ(in[1], 0x44);
}

TEST_F(SystemSimulatorChannelsTest, MissingSimulatorsAreRefusedWithoutWaitingLong) {
    SystemSimulatorChannels channels;
    const auto pipe = channels.openPipe(uniqueSimulatorName() + "_BULK_OUT");
    EXPECT_FALSE(pipe->connect(50));
    EXPECT_FALSE(pipe->isConnected());
    // Writing without a connection is answered with false, not with an exception.
    EXPECT_FALSE(pipe->writePacket({1}));

    // A port that was free a moment ago.
    const os::net::Socket probe = os::net::openStreamSocket();
    // Port 0 lets the system pick a free port. The socket never listens and is closed again, which
    // leaves a port number where a connection should find nobody.
    os::net::bindSocket(probe, os::net::makeAddress(Loopback, 0));
    os::net::SocketAddressIn local;
    os::net::localAddress(probe, local);
    os::net::closeSocket(probe);
    // The socket address holds the port in network byte order, while openTcp is given it in the
    // host's order.
    const std::uint16_t closed = os::net::networkToHost16(local.port);
    EXPECT_THROW(channels.openTcp("127.0.0.1", closed, false), std::exception);
    EXPECT_THROW(channels.openTcp("127.0.0.1", closed, true), std::exception);
}

} // namespace system_channels_test
} // namespace vx::sys::usb
