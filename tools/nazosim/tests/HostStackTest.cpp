// The host's own stack against the simulator on loopback: a device whose path names the TCP
// simulator gets a simulated handle, the direct USB transport opens the management streams over
// it, and the device protocol reads the simulated adapter's configuration.
#include "core/device/protocol/DeviceManagementProtocolImpl.h"
#include "core/device/protocol/ManagementProtocolIoImpl.h"
#include "core/platform/EventDispatcherThread.h"
#include "core/platform/usb/BusVxid.h"
#include "core/platform/usb/DeviceVxid.h"
#include "core/platform/usb/async/AsyncTransferWatcher.h"
#include "core/platform/usb/simulators/SimulatedHandle.h"
#include "core/platform/usb/simulators/SystemSimulatorChannels.h"
#include "core/sys/assert/AssertRecorder.h"
#include "core/sys/tests/engines/EngineTestSupport.h"
#include "core/sys/time/StopWatchClock.h"
#include "core/transport/DefaultTransportFactory.h"
#include "core/transport/DirectUsbTransport.h"
#include "core/transport/tests/TransportWorld.h"
#include "os/Thread.h"
#include "tools/nazosim/tests/LoopbackPorts.h"
#include "tools/vxhost/Descriptors.h"
#include "tools/vxhost/HostTable.h"
#include "tools/vxhost/ScriptedDevice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace vx::nazosim {

// Builds the host's stack by hand, layer on layer: simulated handle, connection controller, writer
// factory, transport, management channel, protocol. Results are checked at both ends, in the reply
// the host decodes and in the adapter object the simulator serves.
TEST(HostStack, ReadsTheAdaptersConfigurationThroughTheDirectUsbTransport) {
    using namespace nazo::vx3;
    sys::assertion::AssertRecorder asserts;
    sys::test::setMachineValue("Core", "EnableUsbSimulators", "yes");
    sys::usb::installSystemSimulatorChannels();
    AdapterDescription description = defaultAdapterDescription();
    // A size of the test's own, 96 * 1048576 = 100663296 bytes, so that the memorySize check below
    // ties the reply to this adapter's description.
    description.memorySize = 96u << 20;
    Adapter adapter(description);
    // Tries up to 64 offsets between 0x800 and 0xBFF. The simulator pointer stays null when none
    // could be listened on, and the test stops at the next line.
    const test::LoopbackSimulator loopback(adapter, 0x800);
    ASSERT_TRUE(loopback.simulator);
    const std::uint16_t offset = loopback.offset;

    transport::test::ScriptedTransportAdapter device;
    char path[64];
    // The offset goes into the name as bare hexadecimal digits: 0x8A3 ends the path in "_8A3".
    std::snprintf(path, sizeof path, "USB#VX_TCP_NAZOSIM_127.0.0.1_%X", offset);
    const auto handle = sys::usb::createSimulatedHandle(device.handle, path, false);
    // Getting the same handle back would mean that no simulated one was made for this path.
    ASSERT_NE(handle, device.handle);
    sys::StopWatchClock clock;
    auto controller = std::make_shared<transport::UsbConnectionController>(
        handle, std::make_unique<transport::DefaultResetableEndpoints>(), clock);
    auto writers = std::make_shared<transport::DefaultAsyncWriterFactory>(
        controller->usbHandle().get(), sys::usb::createDefaultAsyncTransferWatcherFactory(), 0);
    transport::DirectUsbTransport stack(controller, writers,
                                        std::make_unique<transport::DefaultStreamAlignmentPolicy>(),
                                        std::make_unique<transport::DefaultEndpointStrategy>(),
                                        std::make_unique<transport::DefaultSessionIdPolicy>());
    // Declared before the channel that is given its address, so it is destroyed after the channel.
    sys::EventDispatcherThread dispatcher;
    device::ManagementProtocolIoImpl channel(
        transport::makeWriterReader(stack.createOutStream(4), stack.createInStream(5)),
        &dispatcher);
    device::DeviceManagementProtocolImpl protocol(channel);
    const auto config = protocol.getDeviceConfig();
    ASSERT_TRUE(config);
    EXPECT_EQ(config->memorySize, 96u << 20);
    EXPECT_EQ(config->compatibilityCode, 6);
    EXPECT_EQ(protocol.configureHead(1, 2), 2);
    // The returned 2 is what the host was told; the adapter's own head shows that the request took
    // effect there too.
    EXPECT_EQ(adapter.head(1).firstUnit, 2);
    EXPECT_EQ(asserts.count(), 0u);
    sys::test::removeMachineValue("Core", "EnableUsbSimulators");
}

// A device on the host's bus whose serial number names the simulator is served by it: the
// transport factory passes the serial, not the device's path, whose interface suffix no
// simulator name can carry.
TEST(HostStack, AnAdapterOnTheBusWhoseSerialNamesTheSimulatorIsServedByIt) {
    using namespace nazo::vx3;
    sys::test::setMachineValue("Core", "EnableUsbSimulators", "yes");
    sys::usb::installSystemSimulatorChannels();
    AdapterDescription description = defaultAdapterDescription();
    description.memorySize = 80u << 20;
    Adapter adapter(description);
    // When both tests run in one process, the first offset tried lies 0x10 above the first one
    // tried with base 0x800, away from ports that test may have left waiting to close.
    const test::LoopbackSimulator loopback(adapter, 0x810);
    ASSERT_TRUE(loopback.simulator);
    char serial[64];
    std::snprintf(serial, sizeof serial, "VX_TCP_NAZOSIM_127.0.0.1_%X", loopback.offset);
    // The text is widened character by character, which keeps it intact because it is plain ASCII.
    host::ScriptedDevice device(
        host::vx3AdapterScript(0x0100, std::u16string(serial, serial + std::strlen(serial))));
    const _MUXCOREDDI_USB services = host::scriptedUsbServices();
    sys::usb::BusVxid& bus = sys::usb::BusVxid::instance();
    // The services are passed by address, so they live in the test's own scope and last until
    // after deviceRemoved.
    ASSERT_EQ(bus.deviceArrived(device.hostDevice(), &services, sys::usb::createDevice), 0);
    const auto devices = bus.getDevices();
    // The bus is one instance for the whole process. A count of exactly one shows that nothing
    // else is left on it and that front() is the device that just arrived.
    ASSERT_EQ(devices.size(), 1u);
    {
        // The inner block ends the factory, the stack and the protocol objects before the device
        // they talk to is taken off the bus.
        transport::DefaultTransportFactory factory(devices.front()->connectionName(), nullptr, bus,
                                                   {}, sys::StopWatchClock::instance());
        const std::unique_ptr<transport::Transport> stack = factory.createTransport();
        ASSERT_TRUE(stack);
        sys::EventDispatcherThread dispatcher;
        device::ManagementProtocolIoImpl channel(
            transport::makeWriterReader(stack->createOutStream(4), stack->createInStream(5)),
            &dispatcher);
        device::DeviceManagementProtocolImpl protocol(channel);
        const auto config = protocol.getDeviceConfig();
        ASSERT_TRUE(config) << "the scripted device answered instead of the simulator";
        EXPECT_EQ(config->memorySize, 80u << 20);
    }
    // Leaves the shared bus without this device, so that a later test can count on what it adds
    // itself.
    bus.deviceRemoved(device.hostDevice());
    sys::test::removeMachineValue("Core", "EnableUsbSimulators");
}

} // namespace vx::nazosim
