/*
 * Tests the Ethernet connection type against devices that run on this machine. A NetworkSwitch
 * turns the medium on for a test, EtherTestDevice plays the device on a port of its own, and an
 * interface source given to the constructor decides which networks are searched. A name of the
 * form address$port leads deviceControl, isPresent and describeDevice straight to the device,
 * while listDevices finds it by broadcast to the port passed at construction.
 */
#include "core/legacy/network/EthernetConnectionType.h"
#include "core/legacy/tests/network/EtherTestDevice.h"
#include "core/legacy/tests/network/NetworkSwitch.h"
#include "core/sys/errors/Exceptions.h"

#include <gtest/gtest.h>

namespace vx::nazo {
namespace {

using Device = test::EtherTestDevice;

// The loopback network dressed as a broadcast-capable interface, so that a discovery broadcast
// stays on this machine.
EthernetConnectionType::InterfaceSource loopbackAsBroadcast(bool markedLoopback = false) {
    return [markedLoopback] {
        sys::NetworkInterface entry;
        entry.address = 0x7F000001;
        entry.netmask = 0xFF000000;
        entry.broadcastAddress = 0x7FFFFFFF;
        entry.addressText = "127.0.0.1";
        entry.up = true;
        entry.broadcast = true;
        entry.loopback = markedLoopback;
        return std::vector<sys::NetworkInterface>{entry};
    };
}

// The interface list cannot be read: nothing is discovered, and nothing is thrown.
TEST(EthernetType, ListsNothingWhenTheInterfacesCannotBeRead) {
    test::NetworkSwitch medium("EnableIP");
    EthernetConnectionType type([]() -> std::vector<sys::NetworkInterface> {
        throw sys::InternalError("no interfaces", 0);
    });
    // Starts with one entry, so an empty result shows that listDevices clears the list and does
    // not just add nothing.
    std::vector<LinkAdapterInfo> list(1);
    type.listDevices(list);
    EXPECT_TRUE(list.empty());
}

TEST(EthernetType, IsNotMadeWhileTheMediumIsOff) {
    // The factory answers a switched-off medium with null, the constructor with error code 6.
    test::NetworkSwitch::write("EnableIP", "no");
    EXPECT_EQ(createEthernetConnectionType(), nullptr);
    try {
        EthernetConnectionType type;
        FAIL() << "made while off";
    } catch (const sys::ErrorCodeException& e) {
        EXPECT_EQ(e.getCode(), 6);
    }
}

TEST(EthernetType, AsksADeviceForItsDescriptor) {
    test::NetworkSwitch medium("EnableIP");
    Device device({});
    EthernetConnectionType type(loopbackAsBroadcast());
    const std::string name = "127.0.0.1$" + std::to_string(device.port());
    std::uint8_t reply[40] = {};
    std::uint32_t code = 0;
    // 40 bytes are offered and 30 come back: the result is the length received, not the buffer's
    // size.
    EXPECT_EQ(type.deviceControl(name, nullptr, 0, reply, sizeof reply, &code), 30u);
    EXPECT_EQ(code, 0x02000003u);
    EXPECT_EQ(reply[20], 0x34);
    EXPECT_TRUE(type.isPresent(name));
    LinkAdapterInfo info;
    type.describeDevice(info, name);
    EXPECT_EQ(info.protocolVersion, 0x0300u);

    Device::Options shortOptions;
    // One byte short of the 30 above, which is enough for the device to count as absent.
    shortOptions.descriptorLength = 29;
    Device shortDevice(shortOptions);
    EXPECT_FALSE(type.isPresent("127.0.0.1$" + std::to_string(shortDevice.port())));
}

TEST(EthernetType, DiscoversDevicesOfVersionTwoAndAboveByBroadcast) {
    test::NetworkSwitch medium("EnableIP");
    // Both sides of the version limit: 0x0200 is listed, 0x01FF, one below it, is not.
    for (const auto& [version, listed] : {std::pair{0x0200, true}, std::pair{0x01FF, false}}) {
        Device::Options options;
        options.version = static_cast<std::uint16_t>(version);
        Device device(options);
        EthernetConnectionType type(loopbackAsBroadcast(), device.port());
        std::vector<LinkAdapterInfo> list;
        type.listDevices(list);
        ASSERT_EQ(list.size(), listed ? 1u : 0u) << version;
        if (listed) {
            EXPECT_EQ(list[0].name, "127.0.0.1");
            EXPECT_EQ(list[0].deviceCode, 0x02000002u);
        }
        // A loopback interface is never asked.
        EthernetConnectionType loopbackType(loopbackAsBroadcast(true), device.port());
        // On the first pass the list still holds the device found above, so this also shows that
        // old entries are dropped.
        loopbackType.listDevices(list);
        EXPECT_TRUE(list.empty());
    }
}

} // namespace
} // namespace vx::nazo
