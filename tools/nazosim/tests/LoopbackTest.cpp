// The simulator on loopback, reached through the simulator channels a host uses for a device
// named "VX_TCP_NAZOSIM_127.0.0.1_<offset>": the host's packets on bulk OUT, the adapter's on
// bulk IN, control requests answered.
#include "core/device/protocol/DeviceRecords.h"
#include "core/platform/usb/simulators/SystemSimulatorChannels.h"
#include "core/transport/Packet.h"
#include "os/Thread.h"
#include "tools/nazosim/PipeSimulator.h"
#include "tools/nazosim/tests/LoopbackPorts.h"
#include "tools/vxhost/Descriptors.h"
#include "tools/vxhost/TcpSimulatorAdapter.h"

#include "os/Event.h"
#include "os/Handle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace vx::nazosim {

namespace {

namespace tp = nazo::vx3::transport::packet;
using namespace nazo::vx3::device;

std::vector<std::uint8_t> transPacket(std::uint8_t sessionSeq, std::uint8_t stream,
                                      std::uint16_t flags) {
    std::vector<std::uint8_t> packet(32, 0);
    tp::writeTrans(packet.data(), sessionSeq, stream, flags);
    return packet;
}

// A management message is one atom: its own length field is the atom's.
std::vector<std::uint8_t> dataPacket(std::uint8_t sessionSeq, const Message& message) {
    std::vector<std::uint8_t> packet(tp::HeaderSize + (message.size() + 3) / 4 * 4, 0);
    tp::writeHeader(packet.data(), tp::Data, 0, 0, static_cast<std::uint32_t>(message.size()));
    packet[8] = sessionSeq;
    std::copy(message.begin(), message.end(), packet.begin() + tp::HeaderSize);
    return packet;
}

// The next atom of the stream, waiting up to 10 s.
std::vector<std::uint8_t> nextAtom(sys::usb::IByteStreamChannel& stream) {
    std::vector<std::uint8_t> buffer(65536);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::int32_t count = stream.read(buffer.data(), 65536);
        if (count > 0)
            return std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + count);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return {};
}

// The host's first bytes: its management output (session 4) and input (session 5, sequence 1)
// announced, and one request for the device configuration.
std::vector<std::uint8_t> firstHostBytes() {
    Message request = frameMessage(MessageId::DeviceConfig, 0, 0, {});
    std::vector<std::uint8_t> bytes = transPacket((1 << 5) | 4, 4, 0);
    const auto inputTrans = transPacket((1 << 5) | 5, 5, 0x8);
    const auto data = dataPacket((1 << 5) | 4, request);
    bytes.insert(bytes.end(), inputTrans.begin(), inputTrans.end());
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

void expectDeviceConfigReply(const std::vector<std::uint8_t>& packet) {
    const auto view = tp::parse(packet.data(), packet.size());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->type, tp::Data);
    EXPECT_EQ(view->sessionSeq, (1 << 5) | 5);
    const Message reply(view->payload, view->payload + view->payloadLength);
    EXPECT_EQ(messageIdOf(reply), MessageId::DeviceConfig);
    EXPECT_EQ(messageStatus(reply), 0);
    EXPECT_EQ(decodeDeviceConfig(reply).headCount, 2);
}

} // namespace

TEST(PipeSimulator, AnswersTheManagementChannelOverNamedPipes) {
    Adapter adapter(defaultAdapterDescription());
    const std::string name = "VX_PIPE_NAZOSIM_T" + std::to_string(os::currentProcessId());
    PipeSimulator simulator(adapter, name);
    ASSERT_TRUE(simulator.listening());
    sys::usb::SystemSimulatorChannels channels;
    auto bulkOut = channels.openPipe(name + "_BULK_OUT");
    auto bulkIn = channels.openPipe(name + "_BULK_IN");
    auto controlOut = channels.openPipe(name + "_CONTROL_OUT");
    auto controlIn = channels.openPipe(name + "_CONTROL_IN");
    for (auto* pipe : {bulkOut.get(), bulkIn.get(), controlOut.get(), controlIn.get()})
        ASSERT_TRUE(pipe->connect(10000));

    ASSERT_TRUE(bulkOut->writePacket(firstHostBytes()));
    const auto receive = [](sys::usb::IPacketChannel& pipe) {
        sys::usb::Message packet;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!pipe.readPacket(packet) && std::chrono::steady_clock::now() < deadline)
            pipe.receiveWaitable()->wait(100000);
        return packet;
    };
    expectDeviceConfigReply(receive(*bulkIn));

    std::vector<std::uint8_t> setup = {0x40, 9, 0, 0, 0, 0, 2, 0, 0xAB, 0xCD};
    ASSERT_TRUE(controlOut->writePacket(setup));
    EXPECT_EQ(receive(*controlIn), (std::vector<std::uint8_t>{2, 0, 0, 0, 0xAB, 0xCD}));
}

TEST(LoopbackSimulator, AnswersTheManagementChannelAndControlRequests) {
    Adapter adapter(defaultAdapterDescription());
    // An offset of this process's own, so that runs side by side do not meet.
    const test::LoopbackSimulator loopback(adapter, 0x400);
    ASSERT_TRUE(loopback.simulator);
    const std::uint16_t offset = loopback.offset;

    sys::usb::SystemSimulatorChannels channels;
    auto bulkOut = channels.openTcp("127.0.0.1", static_cast<std::uint16_t>(50200 + offset), false);
    auto bulkIn = channels.openTcp("127.0.0.1", static_cast<std::uint16_t>(50100 + offset), true);
    auto control = channels.openTcp("127.0.0.1", static_cast<std::uint16_t>(50300 + offset), false);

    const auto bytes = firstHostBytes();
    bulkOut->write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    expectDeviceConfigReply(nextAtom(*bulkIn));

    // A control read of 18 bytes: 8 bytes of request and the 18 of the buffer; 4 + 18 back.
    std::vector<std::uint8_t> setup = {0x80, 6, 0, 1, 0, 0, 18, 0};
    setup.resize(8 + 18, 0);
    control->write(setup.data(), static_cast<std::uint32_t>(setup.size()));
    std::vector<std::uint8_t> answer(64);
    std::int32_t got = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (got < 22 && std::chrono::steady_clock::now() < deadline) {
        const std::int32_t count = control->read(answer.data() + got, 64 - got);
        if (count > 0)
            got += count;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(got, 22);
    EXPECT_EQ(answer[0], 18);
}

TEST(LoopbackSimulator, IsReachedThroughTheHostsOwnUsbServicesOverTcp) {
    Adapter adapter(defaultAdapterDescription());
    const test::LoopbackSimulator loopback(adapter, 0x800);
    ASSERT_TRUE(loopback.simulator);
    host::TcpSimulatorAdapter bridge(0x7F000001, loopback.offset, u"BRIDGE1");
    ASSERT_TRUE(bridge.connected()) << bridge.failure();
    host::ScriptedDevice& device = bridge.port().device();

    // A control write comes back with its bytes moved; a read with the simulator's zeros.
    std::uint8_t write[10] = {0x40, 9, 0, 0, 0, 0, 2, 0};
    std::uint8_t payload[2] = {0xAB, 0xCD};
    std::uint16_t moved = 0;
    EXPECT_EQ(device.controlTransfer(write, payload, &moved, 2000), 0);
    EXPECT_EQ(moved, 2);
    const std::uint8_t read[8] = {0xC0, 3, 1, 0, 0, 0, 32, 0};
    std::uint8_t answer[32];
    std::fill(std::begin(answer), std::end(answer), 0xEE);
    EXPECT_EQ(device.controlTransfer(read, answer, &moved, 2000), 0);
    EXPECT_EQ(moved, 32);
    EXPECT_EQ(answer[31], 0);

    // The host's bulk OUT bytes reach the adapter, and its reply arrives on bulk IN as one packet.
    void* in = nullptr;
    void* out = nullptr;
    ASSERT_EQ(device.getPipe(host::vx3_adapter::ManagementIn, &in), 0);
    ASSERT_EQ(device.getPipe(host::vx3_adapter::ManagementOut, &out), 0);
    const os::OwnedHandle readDone(os::createEvent(true, false, ""));
    const os::OwnedHandle writeDone(os::createEvent(true, false, ""));
    _MUXCOREDDI_COMPLETION reading{readDone.get(), 0, nullptr, 0, -1};
    _MUXCOREDDI_COMPLETION writing{writeDone.get(), 0, nullptr, 0, -1};
    std::vector<std::uint8_t> buffer(4096);
    EXPECT_GT(device.submit(in, buffer.data(), 4096, &reading, true), 0);
    std::vector<std::uint8_t> bytes = firstHostBytes();
    EXPECT_GT(
        device.submit(out, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &writing, false),
        0);
    ASSERT_TRUE(device.waitIdle(std::chrono::seconds(10)));
    EXPECT_EQ(writing.bytesTransferred, static_cast<std::int32_t>(bytes.size()));
    ASSERT_GT(reading.bytesTransferred, 0);
    buffer.resize(static_cast<std::size_t>(reading.bytesTransferred));
    expectDeviceConfigReply(buffer);
    EXPECT_EQ(bridge.port().wireBytes(), bytes.size());
}

TEST(LoopbackSimulator, AHostThatConnectsAgainIsServedWhileItsOldConnectionIsStillOpen) {
    // A host that unplugs and plugs the adapter in again connects anew; its old connection may
    // still be open, or still hold stream bytes, when the new one asks its first questions.
    Adapter adapter(defaultAdapterDescription());
    const test::LoopbackSimulator loopback(adapter, 0xC00);
    ASSERT_TRUE(loopback.simulator);
    const std::uint8_t read[8] = {0xC0, 3, 1, 0, 0, 0, 32, 0};
    std::uint8_t answer[32];
    std::uint16_t moved = 0;
    host::TcpSimulatorAdapter first(0x7F000001, loopback.offset, u"FIRST1");
    ASSERT_TRUE(first.connected()) << first.failure();
    ASSERT_EQ(first.port().device().controlTransfer(read, answer, &moved, 2000), 0);

    host::TcpSimulatorAdapter again(0x7F000001, loopback.offset, u"AGAIN1");
    ASSERT_TRUE(again.connected()) << again.failure();
    EXPECT_EQ(again.port().device().controlTransfer(read, answer, &moved, 2000), 0)
        << again.failure();
    EXPECT_EQ(moved, 32);
}

TEST(LoopbackSimulator, ABridgeWithNoSimulatorBehindItSaysSo) {
    // A port no simulator serves: the bridge refuses, and its control requests fail.
    Adapter adapter(defaultAdapterDescription());
    std::unique_ptr<host::TcpSimulatorAdapter> bridge;
    for (std::uint16_t offset = 0x3000; offset < 0x3040 && !bridge; ++offset) {
        auto candidate = std::make_unique<host::TcpSimulatorAdapter>(0x7F000001, offset, u"NONE");
        if (!candidate->connected())
            bridge = std::move(candidate);
    }
    ASSERT_TRUE(bridge);
    EXPECT_NE(bridge->failure().find("no simulator answers"), std::string::npos);
    const std::uint8_t read[8] = {0xC0, 3, 1, 0, 0, 0, 4, 0};
    std::uint8_t answer[4];
    std::uint16_t moved = 7;
    EXPECT_LT(bridge->port().device().controlTransfer(read, answer, &moved, 100), 0);
    EXPECT_EQ(moved, 0);
}

} // namespace vx::nazosim
