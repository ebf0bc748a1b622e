// The host's own stack against the simulator on loopback: a device whose path names the TCP
// simulator gets a simulated handle, the direct USB transport opens the management streams over
// it, and the device protocol reads the simulated adapter's configuration.
#include "core/device/protocol/DeviceManagementProtocolImpl.h"
#include "core/device/protocol/ManagementProtocolIoImpl.h"
#include "core/platform/EventDispatcherThread.h"
#include "core/platform/usb/AsyncTransferWatcher.h"
#include "core/platform/usb/SimulatedHandle.h"
#include "core/platform/usb/SystemSimulatorChannels.h"
#include "core/sys/assert/AssertRecorder.h"
#include "core/sys/tests/engines/EngineTestSupport.h"
#include "core/sys/time/StopWatchClock.h"
#include "core/transport/DirectUsbTransport.h"
#include "core/transport/tests/TransportWorld.h"
#include "os/Thread.h"
#include "tools/nazosim/tests/LoopbackPorts.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace vx::nazosim {

TEST(HostStack, ReadsTheAdaptersConfigurationThroughTheDirectUsbTransport) {
    using namespace nazo::vx3;
    sys::assertion::AssertRecorder asserts;
    sys::test::setMachineValue("Core", "EnableUsbSimulators", "yes");
    sys::usb::installSystemSimulatorChannels();
    AdapterDescription description = defaultAdapterDescription();
    description.memorySize = 96u << 20;
    Adapter adapter(description);
    const test::LoopbackSimulator loopback(adapter, 0x800);
    ASSERT_TRUE(loopback.simulator);
    const std::uint16_t offset = loopback.offset;

    transport::test::ScriptedTransportAdapter device;
    char path[64];
    std::snprintf(path, sizeof path, "USB#VX_TCP_NAZOSIM_127.0.0.1_%X", offset);
    const auto handle = sys::usb::createSimulatedHandle(device.handle, path, false);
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
    EXPECT_EQ(adapter.head(1).firstUnit, 2);
    EXPECT_EQ(asserts.count(), 0u);
    sys::test::removeMachineValue("Core", "EnableUsbSimulators");
}

} // namespace vx::nazosim
