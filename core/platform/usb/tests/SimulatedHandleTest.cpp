/*
 * Checks that a device path naming a simulator yields a handle whose transfers go to pipes or TCP
 * ports instead of the device, and that other paths keep the device's own handle. The fixture
 * announces a scripted adapter, switches simulators on in the machine settings and installs a
 * LoopbackSimulator as the far end. Each test serves the channels it needs before creating the
 * handle, then compares what the handle returns with what the simulator recorded. The last test
 * covers LoopbackHandle, which passes its traffic to a device object in the same process.
 */
#include "core/platform/usb/simulators/SimulatedHandle.h"
#include "core/platform/usb/Results.h"
#include "core/platform/usb/simulators/LoopbackHandle.h"
#include "core/platform/usb/simulators/SimulatorNames.h"
#include "core/platform/usb/tests/LoopbackSimulator.h"
#include "core/platform/usb/tests/ScriptedAdapter.h"
#include "core/sys/assert/AssertRecorder.h"
#include "core/sys/tests/engines/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vx::sys::usb {
namespace {

// The setting is written before each test body and removed after it, so it does not leak into
// other tests. Handles made in a body are locals and are gone before the simulator their channels
// refer to.
class SimulatedHandleTest : public ::testing::Test {
protected:
    void SetUp() override { test::setMachineValue("Core", "EnableUsbSimulators", "yes"); }
    void TearDown() override { test::removeMachineValue("Core", "EnableUsbSimulators"); }

    // Serves all four pipes of a name; it must run before the handle is created, because pipes
    // that are not served refuse to connect.
    void servePipes(const std::string& name, bool dfu) {
        const SimulatorPipeNames names = simulatorPipeNames(name, dfu).value();
        for (const auto& pipe : {names.bulkOut, names.bulkIn, names.controlOut, names.controlIn})
            simulator.servePipe(pipe);
    }

    ScriptedAdapter adapter;
    LoopbackSimulator simulator;
};

TEST(SimulatorNames, PortsAndHostComeFromTheName) {
    const std::string name = "VX_TCP_NAZOSIM_127.0.0.1_1A";
    EXPECT_EQ(getSimulatorHost(name), "127.0.0.1");
    // The last part of the name is a hexadecimal offset from the base port: 1A is 26, and 50100 +
    // 26 = 50126. The other bases follow in steps of 100.
    EXPECT_EQ(getSimulatorPort(BulkInBasePort, name), 50126);
    EXPECT_EQ(getSimulatorPort(BulkOutBasePort, name), 50226);
    EXPECT_EQ(getSimulatorPort(ControlBasePort, name), 50326);
    EXPECT_EQ(getSimulatorPort(DfuControlBasePort, name), 50426);
    // Text that is not hexadecimal gives no port, and neither does an offset too large for one.
    EXPECT_EQ(getSimulatorPort(BulkInBasePort, "VX_TCP_NAZOSIM_host_xyz"), -1);
    EXPECT_EQ(getSimulatorPort(BulkInBasePort, "VX_TCP_NAZOSIM_host_FFFFF"), -1);
    // The edge of the 16-bit range: 3C4B is 15435, and 50100 + 15435 = 65535, the last valid port.
    // One more is rejected.
    EXPECT_EQ(getSimulatorPort(BulkInBasePort, "VX_TCP_NAZOSIM_host_3C4B"), 65535);
    EXPECT_EQ(getSimulatorPort(BulkInBasePort, "VX_TCP_NAZOSIM_host_3C4C"), -1);
    EXPECT_EQ(getSimulatorHost("VX_PIPE_NAZOSIM_7"), "");
    EXPECT_EQ(getSimulatorHost("\\x\\VX_TCP_NAZOSIM_10.0.0.5_1A"), "10.0.0.5")
        << "the marker need not begin the text";
    EXPECT_TRUE(isPlainSimulatorName(name));
    // Dots alone are accepted, as the address above shows; a name that could climb through a path
    // is not.
    EXPECT_FALSE(isPlainSimulatorName("VX_PIPE_NAZOSIM_..\\..\\x"));
}

// In each refused case the very same handle comes back, so callers can use the result without
// asking whether a simulator was found.
TEST_F(SimulatedHandleTest, PathsWithoutAMarkerOrWithoutPermissionKeepTheDevicesHandle) {
    EXPECT_EQ(createSimulatedHandle(adapter.handle, "\\\\0x1234\\\\0x1AB\\\\A1\\\\MI_00", false),
              adapter.handle);
    EXPECT_EQ(createSimulatedHandle(adapter.handle, "\\\\x\\\\VX_PIPE_NAZOSIM_a b", false),
              adapter.handle)
        << "a name that is not plain";
    // The pipes are served here, so only the missing setting can be what keeps the device's
    // handle.
    test::removeMachineValue("Core", "EnableUsbSimulators");
    servePipes("VX_PIPE_NAZOSIM_7", false);
    EXPECT_FALSE(simulatorsEnabled());
    EXPECT_EQ(createSimulatedHandle(adapter.handle, "\\\\x\\\\VX_PIPE_NAZOSIM_7", false),
              adapter.handle);
    // Covers all the calls above: none of them got as far as opening a pipe.
    EXPECT_TRUE(simulator.opened().empty());
}

TEST_F(SimulatedHandleTest, PipeSimulatorsConnectTheirPipesInOrder) {
    servePipes("VX_PIPE_NAZOSIM_7", false);
    const auto handle = createSimulatedHandle(adapter.handle, "\\\\x\\\\VX_PIPE_NAZOSIM_7", false);
    // Stops here if creation fell back to the device's handle, since the later checks would then
    // mean nothing.
    ASSERT_NE(handle, adapter.handle);
    EXPECT_EQ(simulator.connected(),
              (std::vector<std::string>{"VX_PIPE_NAZOSIM_7_BULK_OUT", "VX_PIPE_NAZOSIM_7_BULK_IN",
                                        "VX_PIPE_NAZOSIM_7_CONTROL_OUT",
                                        "VX_PIPE_NAZOSIM_7_CONTROL_IN"}));

    // Takes over as the factory from the fixture's simulator, so the DFU pipes are recorded
    // separately. It is declared before the dfu handle and so is destroyed after it.
    LoopbackSimulator dfuSimulator;
    dfuSimulator.servePipe("VX_PIPE_NAZOSIM_7_CONTROL_OUT_DFU");
    dfuSimulator.servePipe("VX_PIPE_NAZOSIM_7_CONTROL_IN_DFU");
    const auto dfu = createSimulatedHandle(adapter.handle, "VX_PIPE_NAZOSIM_7", true);
    // DFU mode connects the two control pipes only, under names with their own suffix.
    EXPECT_EQ(dfuSimulator.connected(),
              (std::vector<std::string>{"VX_PIPE_NAZOSIM_7_CONTROL_OUT_DFU",
                                        "VX_PIPE_NAZOSIM_7_CONTROL_IN_DFU"}));
}

TEST_F(SimulatedHandleTest, ControlTransfersTravelAsRequestAndCountedReply) {
    servePipes("VX_PIPE_NAZOSIM_7", false);
    Message seen;
    simulator.answerControl("VX_PIPE_NAZOSIM_7_CONTROL_OUT", "VX_PIPE_NAZOSIM_7_CONTROL_IN",
                            [&seen](const Message& request) {
                                seen = request;
                                return countedReply(Message(18, 0x12));
                            });
    // The name works without a path in front of it, too.
    const auto handle = createSimulatedHandle(adapter.handle, "VX_PIPE_NAZOSIM_7", false);
    std::uint8_t descriptor[18] = {};
    EXPECT_EQ(handle->controlTransfer(0x80, 6, 0x0100, 0x0409, descriptor, 18, 500), 18);
    // 8 bytes of setup followed by the 18 bytes of the caller's buffer, which travel along even
    // though this request reads.
    ASSERT_EQ(seen.size(), 26u);
    // The setup fields are little-endian: value 0x0100 becomes 0x00, 0x01, index 0x0409 becomes
    // 0x09, 0x04, and length 18 becomes 18, 0.
    EXPECT_EQ(Message(seen.begin(), seen.begin() + 8),
              (Message{0x80, 6, 0x00, 0x01, 0x09, 0x04, 18, 0}));
    EXPECT_EQ(descriptor[17], 0x12);

    // Replies that do not hold what they say are reported and copy nothing.
    assertion::AssertRecorder recorder;
    // Three ways to be wrong: two bytes, too short for the 32-bit count; 40 bytes of data where 18
    // were asked for; and a count of 9 in front of only 4 bytes.
    for (const Message& bad : {Message{1, 0}, countedReply(Message(40, 1)), [] {
                                   Message lying = countedReply(Message(4, 1));
                                   lying[0] = 9;
                                   return lying;
                               }()}) {
        simulator.answerControl("VX_PIPE_NAZOSIM_7_CONTROL_OUT", "VX_PIPE_NAZOSIM_7_CONTROL_IN",
                                [bad](const Message&) { return bad; });
        std::uint8_t small[18] = {};
        EXPECT_EQ(handle->controlTransfer(0x80, 6, 0, 0, small, 18, 200), -1);
        // The data in the last two replies is all ones, so a zero here shows that the buffer was
        // left alone.
        EXPECT_EQ(small[0], 0);
    }
    // One report for each bad reply.
    EXPECT_EQ(recorder.count(), 3u);

    // An empty message makes the simulator send nothing, so the transfer runs out its timeout of
    // 20. That gives a different result from the -1 of a malformed reply.
    simulator.answerControl("VX_PIPE_NAZOSIM_7_CONTROL_OUT", "VX_PIPE_NAZOSIM_7_CONTROL_IN",
                            [](const Message&) { return Message{}; });
    EXPECT_EQ(handle->controlTransfer(0x40, 1, 0, 0, nullptr, 0, 20), -138) << "no reply";
}

TEST_F(SimulatedHandleTest, BulkTransfersAreOneMessageEach) {
    servePipes("VX_PIPE_NAZOSIM_7", false);
    const auto handle = createSimulatedHandle(adapter.handle, "VX_PIPE_NAZOSIM_7", false);
    std::uint8_t out[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(handle->writeSync(0x01, out, 5, 100), 5);
    const auto context = handle->createAsyncContext(0, 0x01);
    EXPECT_EQ(context->submit(out, 3), 0);
    // A wait of 0 is enough, because the write has already finished by then.
    EXPECT_EQ(context->wait(0), 3);
    // The synchronous and the asynchronous write share one pipe, and each arrives as a message of
    // its own, in order.
    EXPECT_EQ(simulator.received("VX_PIPE_NAZOSIM_7_BULK_OUT"),
              (std::vector<Message>{{1, 2, 3, 4, 5}, {1, 2, 3}}));
    EXPECT_EQ(adapter.device->counters().submissions, 0u) << "nothing reaches the device";

    std::uint8_t in[4] = {};
    simulator.sendToPipe("VX_PIPE_NAZOSIM_7_BULK_IN", {9, 8});
    // A message shorter than the buffer is a normal short read: 2 of 4 bytes.
    EXPECT_EQ(handle->readSync(0x81, in, 4, 100), 2);
    EXPECT_EQ(in[1], 8);
    // Five bytes do not fit the buffer of four; the read throws instead of cutting the message
    // short.
    simulator.sendToPipe("VX_PIPE_NAZOSIM_7_BULK_IN", Message(5, 1));
    EXPECT_THROW(handle->readSync(0x81, in, 4, 100), std::runtime_error);

    const auto reading = handle->createAsyncContext(0, 0x81);
    EXPECT_NE(reading->getWaitable(), nullptr);
    EXPECT_EQ(reading->submit(in, 4), 0);
    // Running out of time does not end the read: the second wait below picks up the late message
    // without another submit.
    EXPECT_EQ(reading->wait(10), -138) << "nothing came";
    simulator.sendToPipe("VX_PIPE_NAZOSIM_7_BULK_IN", {7});
    EXPECT_EQ(reading->wait(10), 1);
}

TEST_F(SimulatedHandleTest, AbortPipeClearsTheSimulatorsHaltFirst) {
    servePipes("VX_PIPE_NAZOSIM_7", false);
    // Answers with a zero count and no data, so the clear request succeeds at once instead of
    // waiting for a reply.
    simulator.answerControl("VX_PIPE_NAZOSIM_7_CONTROL_OUT", "VX_PIPE_NAZOSIM_7_CONTROL_IN",
                            [](const Message&) { return countedReply({}); });
    const auto handle = createSimulatedHandle(adapter.handle, "VX_PIPE_NAZOSIM_7", false);
    handle->abortPipe(0x81);
    const auto requests = simulator.received("VX_PIPE_NAZOSIM_7_CONTROL_OUT");
    ASSERT_EQ(requests.size(), 1u);
    // The standard USB request to clear an endpoint's halt: recipient endpoint (2), clear feature
    // (1), feature 0, endpoint 0x81 as the index, and no data.
    EXPECT_EQ(requests[0], (Message{2, 1, 0, 0, 0x81, 0, 0, 0}));
    // The abort is also passed on to the device's own handle, unlike bulk and control transfers,
    // which stay with the simulator.
    EXPECT_EQ(adapter.device->counters().aborts, 1u);
    EXPECT_EQ(handle->setConfiguration(2), -22) << "the rest reaches the device's handle";
}

TEST_F(SimulatedHandleTest, TcpSimulatorsUseThePortsOfTheName) {
    // Every port must be served before the handle is created, because openTcp throws for one that
    // is not.
    for (const std::uint16_t port : {50126, 50226, 50326})
        simulator.servePort(port);
    simulator.answerPort(50326, [](const Message&) { return countedReply({0xAB}); });
    const auto handle =
        createSimulatedHandle(adapter.handle, "\\\\x\\\\VX_TCP_NAZOSIM_127.0.0.1_1A", false);
    // Opened in the same order as the pipes: bulk out, bulk in, then control, each at its base
    // plus 0x1A.
    EXPECT_EQ(simulator.openedPorts(), (std::vector<std::uint16_t>{50226, 50126, 50326}));
    EXPECT_EQ(simulator.lastHost(), "127.0.0.1");

    std::uint8_t data[1] = {};
    EXPECT_EQ(handle->controlTransfer(0xC0, 3, 0, 0, data, 1, 200), 1);
    EXPECT_EQ(data[0], 0xAB);
    std::uint8_t out[3] = {4, 5, 6};
    EXPECT_EQ(handle->writeSync(0x01, out, 3, 100), 3);
    EXPECT_EQ(simulator.receivedOnPort(50226), std::vector<Message>{Message({4, 5, 6})});
    // Bulk input arrives as atoms, so the test puts the 16-bit length 2 in front of the two bytes.
    // The control reply above carries only its 32-bit count.
    simulator.sendToPort(50126, {2, 0, 0x33, 0x44});
    std::uint8_t in[8] = {};
    EXPECT_EQ(handle->readSync(0x81, in, 8, 100), 2) << "one atom";
    EXPECT_EQ(in[1], 0x44);

    LoopbackSimulator dfuSimulator;
    // The control port is the only one DFU mode needs; nothing else is served here, and nothing
    // else is opened.
    dfuSimulator.servePort(50426);
    const auto dfu = createSimulatedHandle(adapter.handle, "VX_TCP_NAZOSIM_127.0.0.1_1A", true);
    EXPECT_EQ(dfuSimulator.openedPorts(), std::vector<std::uint16_t>{50426});
    EXPECT_EQ(dfu->writeSync(0x01, out, 3, 100), -5) << "no bulk connection in DFU mode";
}

// "zz" is not hexadecimal, so there is no port to open. A handle is still returned, and each kind
// of transfer reports the missing connection in its own way: -5 for a write, -1 for control, 0
// bytes for a read and no waitable.
TEST_F(SimulatedHandleTest, ATcpNameWithoutAPortOpensNothingAndEveryTransferFails) {
    const auto handle = createSimulatedHandle(adapter.handle, "VX_TCP_NAZOSIM_127.0.0.1_zz", false);
    EXPECT_TRUE(simulator.openedPorts().empty());
    std::uint8_t data[4] = {};
    EXPECT_EQ(handle->writeSync(0x01, data, 4, 10), -5);
    EXPECT_EQ(handle->controlTransfer(0xC0, 1, 0, 0, data, 4, 10), -1);
    EXPECT_EQ(handle->readSync(0x81, data, 4, 10), 0);
    EXPECT_EQ(handle->createAsyncContext(0, 0x81)->getWaitable(), nullptr);
}

// Gives each direction a result that is easy to tell apart: writes take everything and add up
// their lengths, reads fail with -5, and control transfers succeed only for request 1.
class TakingDevice : public LoopbackDevice {
public:
    std::int32_t write(std::uint8_t, const void*, std::uint32_t length) override {
        written += length;
        return static_cast<std::int32_t>(length);
    }
    std::int32_t read(std::uint8_t, void*, std::uint32_t) override { return -5; }
    std::int32_t controlTransfer(std::uint8_t, std::uint8_t request, std::uint16_t, std::uint16_t,
                                 void*, std::uint16_t length, std::uint32_t) override {
        return request == 1 ? length : -32;
    }
    IWaitable* getWaitable() override { return &flag; }

    std::uint64_t written = 0;
    Flag flag{false, true};
};

TEST(LoopbackHandle, TrafficGoesToTheDevice) {
    TakingDevice device;
    LoopbackHandle handle(device);
    const auto out = handle.createAsyncContext(0, 0x01);
    std::uint8_t data[512] = {};
    EXPECT_EQ(out->submit(data, 512), 0);
    EXPECT_EQ(out->wait(0), 512);
    // Only contexts for an input endpoint, with the high bit set as in 0x81, offer the device's
    // waitable.
    EXPECT_EQ(out->getWaitable(), nullptr);
    const auto in = handle.createAsyncContext(0, 0x81);
    EXPECT_EQ(in->submit(data, 16), 0);
    // The submit succeeds although the device's read fails; the error comes out of the wait.
    EXPECT_EQ(in->wait(0), -5);
    EXPECT_EQ(in->getWaitable(), &device.flag);
    EXPECT_EQ(handle.writeSync(0x02, data, 10, 0), 10);
    // Both write paths reach the device: 512 from the context and 10 from writeSync.
    EXPECT_EQ(device.written, 522u);
    EXPECT_EQ(handle.controlTransfer(0x40, 1, 0, 0, data, 7, 0), 7);
    EXPECT_STREQ(handle.getLastErrorText(), "No LoopbackHandle error");
    std::int32_t tag = 5;
    EXPECT_EQ(handle.waitTransfers(&tag, 1000), 0);
    EXPECT_EQ(handle.setConfiguration(9), 0);

    // Created this late so that it counts only the report from the next call.
    assertion::AssertRecorder recorder;
    // 0x02 is an output address, so reading from it is reported; the -5 shows that the device's
    // read ran all the same.
    EXPECT_EQ(handle.readSync(0x02, data, 4, 0), -5) << "reported, still called";
    EXPECT_EQ(recorder.count(), 1u);
}

} // namespace
} // namespace vx::sys::usb
