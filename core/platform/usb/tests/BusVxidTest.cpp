/*
 * Tests how a bus turns the host's arrival and removal calls into device objects, names and client
 * events, with scripted devices in place of hardware. Some tests take a ScriptedAdapter, which
 * brings its own bus with the device already on it. The others build the host table, scripted
 * device and bus themselves and pass deviceArrived a factory, so that they can check its result:
 * 0, or a negative status with no device left on the bus. Clients are added before the arrival
 * they are to hear of and removed while they still exist.
 */
#include "core/platform/usb/Results.h"
#include "core/platform/usb/tests/ScriptedAdapter.h"
#include "core/sys/win32/pnpeventmanager/BasePnPEventClient.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vx::sys::usb {

struct DeviceVxidTestAccess {
    static std::uint8_t nextDeviceNumber() { return DeviceVxid::nextDeviceNumber(); }
};
namespace {

// Keeps arrivals and removals in one list, as the device path after a plus or a minus, so that a
// test can check their order as well as their number.
class RecordingClient : public BasePnPEventClient {
public:
    explicit RecordingClient(bool throwOnArrival = false) : throwOnArrival_(throwOnArrival) {}
    void onArrival(const GUID&, const std::string& path) override {
        events.push_back("+" + path);
        // The arrival is recorded before the throw, so a failing client's list still shows that it
        // was told.
        if (throwOnArrival_)
            throw std::runtime_error("client failed");
    }
    void onRemoval(const GUID&, const std::string& path) override { events.push_back("-" + path); }

    std::vector<std::string> events;

private:
    bool throwOnArrival_;
};

// The path writes the product number without its leading zero and in upper case (0x1AB), while the
// connection name pads it to four lower-case digits (01ab). The two forms cannot stand in for each
// other.
const std::string AdapterPath = "\\\\0x1234\\\\0x1AB\\\\A1\\\\MI_00";

TEST(BusVxid, ArrivalBuildsTheDeviceFromTheHostsDescriptors) {
    ScriptedAdapter adapter;
    ASSERT_NE(adapter.usbDevice, nullptr);
    const DeviceVxid& device = *adapter.usbDevice;
    EXPECT_EQ(device.vendorId(), 0x1234);
    EXPECT_EQ(device.productId(), 0x01AB);
    EXPECT_EQ(device.bcdUsb(), 0x0200);
    EXPECT_EQ(device.manufacturer(), "Vextrel");
    EXPECT_EQ(device.product(), "Display Adapter");
    EXPECT_EQ(device.serialNumber(), "A1");
    EXPECT_EQ(device.connectionName(), "USB_01ab-A1");
    EXPECT_EQ(device.devicePath(), AdapterPath);
    EXPECT_EQ(device.getConfiguration().at(0).interfaces.at(0).at(0).endpoints.size(), 2u);
    EXPECT_EQ(adapter.usbDevice->open(), adapter.handle);
    EXPECT_EQ(adapter.bus.hostDeviceOf(adapter.bus.findDevice("USB_01ab-A1")),
              adapter.device->hostDevice());
    // The lookup compares case exactly: the name differs from the one found above only in its
    // letters' case.
    EXPECT_TRUE(adapter.bus.findDevice("usb_01ab-a1").expired());
    EXPECT_EQ(adapter.bus.getName(), "");
}

// Index 0 names the language table: it is never read as a string, and a string the host gives
// is taken up to its terminator, non-ASCII characters marked.
TEST(BusVxid, StringsAreReadForTheirIndicesOnly) {
    host::DeviceScript script = host::adapterScript(0x1234, 0x0002, u"");
    // The accented letter is one UTF-16 unit, so it leaves one question mark and the text after it
    // is kept.
    script.strings[1] = u"Ma\u00E9ker";
    script.strings[2] = u"";
    ScriptedAdapter adapter(script);
    EXPECT_EQ(adapter.usbDevice->manufacturer(), "Ma?ker");
    EXPECT_EQ(adapter.usbDevice->product(), "");
    EXPECT_EQ(adapter.usbDevice->serialNumber(), "");
    EXPECT_EQ(adapter.usbDevice->getStringDescriptor(0), "");
    // Runs after the explicit request for index 0, so it also proves that this request was
    // answered without asking the host.
    for (const std::uint8_t index : adapter.device->counters().stringQueries)
        EXPECT_NE(index, 0);
    // Without a serial number the name ends in the device number, padded to three digits: device 7
    // would be USB_0002---#007. An 8-bit number needs at most three digits, so with the terminator
    // it fits the four bytes.
    EXPECT_EQ(
        adapter.usbDevice->connectionName(), "USB_0002---#" + [&] {
            char number[4];
            std::snprintf(number, sizeof number, "%03u", adapter.usbDevice->deviceNumber());
            return std::string(number);
        }());
}

TEST(BusVxid, FailuresWhileBuildingLeaveNoDevice) {
    struct Case {
        const char* name;
        std::function<void(host::DeviceScript&)> change;
        std::int32_t result;
    };
    // Each case spoils one answer of a script that otherwise builds. A negative status comes back
    // unchanged, while a size of 0 or 1 is no error code but is too short for the 9-byte
    // configuration header, and becomes -1.
    const Case cases[] = {
        {"open fails", [](host::DeviceScript& s) { s.openStatus = -5; }, -5},
        {"string fails", [](host::DeviceScript& s) { s.stringStatus[3] = -7; }, -7},
        {"size query fails", [](host::DeviceScript& s) { s.configSizeAnswer = -9; }, -9},
        {"size query answers 0", [](host::DeviceScript& s) { s.configSizeAnswer = 0; }, -1},
        {"size query answers 1", [](host::DeviceScript& s) { s.configSizeAnswer = 1; }, -1},
        {"descriptor read fails", [](host::DeviceScript& s) { s.configStatus = -3; }, -3},
    };
    const host::HostTable table{host::scriptedUsbServices()};
    for (const Case& c : cases) {
        host::DeviceScript script = host::adapterScript(0x1234, 0x01AB, u"A1");
        c.change(script);
        host::ScriptedDevice device(script);
        BusVxid bus;
        RecordingClient client;
        bus.addClient(&client);
        EXPECT_EQ(bus.deviceArrived(device.hostDevice(), &table.usb, createDevice), c.result)
            << c.name;
        EXPECT_TRUE(bus.getDevices().empty()) << c.name;
        // Clients hear of a device only once it is fully built, so a failed build must not leave
        // them an arrival without a removal.
        EXPECT_TRUE(client.events.empty()) << c.name;
        bus.removeClient(&client);
    }
}

TEST(BusVxid, FactoryFailuresBecomeResults) {
    const host::HostTable table{host::scriptedUsbServices()};
    BusVxid bus;
    // The cast makes the exception a status rather than a plain int, as a handler is chosen by the
    // thrown type. Its value is the result, while a thrown text or an empty pointer has no status
    // to pass on and gives -1.
    const auto throwsStatus = [](void*, const _MUXCOREDDI_USB*) -> std::shared_ptr<DeviceVxid> {
        throw static_cast<_MUXCORE_STATUS>(-5);
    };
    const auto throwsText = [](void*, const _MUXCOREDDI_USB*) -> std::shared_ptr<DeviceVxid> {
        throw "no device";
    };
    const auto makesNothing = [](void*, const _MUXCOREDDI_USB*) {
        return std::shared_ptr<DeviceVxid>();
    };
    EXPECT_EQ(bus.deviceArrived(nullptr, &table.usb, throwsStatus), -5);
    EXPECT_EQ(bus.deviceArrived(nullptr, &table.usb, throwsText), -1);
    EXPECT_EQ(bus.deviceArrived(nullptr, &table.usb, makesNothing), -1);
    EXPECT_TRUE(bus.getDevices().empty());
}

// A device whose arrival a client refused is not left on the bus half-announced: the clients
// told before hear of its removal.
TEST(BusVxid, AClientThatThrowsOnArrivalLeavesNoDevice) {
    const host::HostTable table{host::scriptedUsbServices()};
    host::ScriptedDevice scripted(host::adapterScript(0x1234, 0x01AB, u"A1"));
    BusVxid bus;
    RecordingClient first;
    RecordingClient failing(true);
    RecordingClient last;
    // Clients are told in the order they were added, which the checks below rely on: the first
    // hears before the failure and the last hears nothing.
    for (RecordingClient* client : {&first, &failing, &last})
        bus.addClient(client);

    EXPECT_EQ(bus.deviceArrived(scripted.hostDevice(), &table.usb, createDevice), -1);
    EXPECT_TRUE(bus.getDevices().empty());
    EXPECT_TRUE(bus.findDevice("USB_01ab-A1").expired());
    EXPECT_EQ(first.events, (std::vector<std::string>{"+" + AdapterPath, "-" + AdapterPath}));
    EXPECT_TRUE(last.events.empty());
    for (RecordingClient* client : {&first, &failing, &last})
        bus.removeClient(client);
}

TEST(BusVxid, RemovalTellsEveryClientOnceAndOnlyForKnownDevices) {
    const host::HostTable table{host::scriptedUsbServices()};
    host::ScriptedDevice scripted(host::adapterScript(0x1234, 0x01AB, u"A1"));
    host::ScriptedDevice other(host::adapterScript(0x1234, 0x01AC, u"B2"));
    BusVxid bus;
    RecordingClient client;
    bus.addClient(&client);
    ASSERT_EQ(bus.deviceArrived(scripted.hostDevice(), &table.usb, createDevice), 0);
    ASSERT_EQ(bus.deviceArrived(other.hostDevice(), &table.usb, createDevice), 0);

    // Removing a handle the bus does not know succeeds and changes nothing.
    EXPECT_EQ(bus.deviceRemoved(reinterpret_cast<void*>(0x1)), 0);
    EXPECT_EQ(bus.getDevices().size(), 2u);
    EXPECT_EQ(bus.deviceRemoved(scripted.hostDevice()), 0);
    ASSERT_EQ(bus.getDevices().size(), 1u);
    EXPECT_EQ(bus.getDevices()[0]->serialNumber(), "B2");
    // Two arrivals and one removal; the unknown handle added no event.
    EXPECT_EQ(client.events.size(), 3u);
    EXPECT_EQ(client.events.back(), "-" + AdapterPath);
    bus.deviceRemoved(other.hostDevice());
    bus.removeClient(&client);
}

// A device found by name stays that arrival: once it has left, a device of the same name that
// arrived since, under the same host handle even, is another one.
TEST(BusVxid, ADeviceFoundByNameHasNoHostDeviceOnceItLeft) {
    const host::HostTable table{host::scriptedUsbServices()};
    host::ScriptedDevice scripted(host::adapterScript(0x1234, 0x01AB, u"A1"));
    BusVxid bus;
    ASSERT_EQ(bus.deviceArrived(scripted.hostDevice(), &table.usb, createDevice), 0);
    const std::weak_ptr<DeviceVxid> first = bus.findDevice("USB_01ab-A1");
    EXPECT_EQ(bus.hostDeviceOf(first), scripted.hostDevice());

    ASSERT_EQ(bus.deviceRemoved(scripted.hostDevice()), 0);
    EXPECT_EQ(bus.hostDeviceOf(first), nullptr);
    // The second arrival has the same handle and name as the first, so only the identity of the
    // device object tells them apart. A lookup by name or handle would wrongly answer for the old
    // pointer here.
    ASSERT_EQ(bus.deviceArrived(scripted.hostDevice(), &table.usb, createDevice), 0);
    EXPECT_EQ(bus.hostDeviceOf(first), nullptr);
    EXPECT_EQ(bus.hostDeviceOf(bus.findDevice("USB_01ab-A1")), scripted.hostDevice());
    EXPECT_EQ(bus.hostDeviceOf({}), nullptr);
    bus.deviceRemoved(scripted.hostDevice());
}

TEST(BusVxid, OnlyDevicesWhoseFirstInterfaceIsZeroAreFoundByName) {
    host::DeviceScript script = host::adapterScript(0x1234, 0x01AB, u"A1");
    // The configuration header takes 9 bytes and the interface descriptor follows it; its byte 2
    // is the interface number.
    script.configDescriptor[9 + 2] = 1;
    ScriptedAdapter adapter(script);
    EXPECT_EQ(adapter.usbDevice->interfaceNumber(), 1);
    EXPECT_TRUE(adapter.bus.findDevice("USB_01ab-A1").expired());

    host::DeviceScript bare = host::adapterScript(0x1234, 0x01AC, u"A2");
    // With no interface at all the device still arrives, but its interface number is -1 and the
    // name lookup passes it over.
    bare.configDescriptor = host::configurationDescriptor(0, 1, {});
    ScriptedAdapter noInterface(bare);
    EXPECT_EQ(noInterface.usbDevice->interfaceNumber(), -1);
    EXPECT_TRUE(noInterface.bus.findDevice("USB_01ac-A2").expired());
}

TEST(BusVxid, DeviceNumbersWrapAfter255) {
    const host::HostTable table{host::scriptedUsbServices()};
    host::ScriptedDevice scripted(host::adapterScript(0x1234, 0x01AB, u""));
    const std::uint8_t first = DeviceVxidTestAccess::nextDeviceNumber();
    std::uint8_t last = 0;
    // An 8-bit number has 256 values, so the 257th device gets the number of the first one made
    // here. This holds only if reading the next number above does not use it up.
    for (int i = 0; i < 257; ++i)
        last = createDevice(scripted.hostDevice(), &table.usb)->deviceNumber();
    EXPECT_EQ(last, first);
}

} // namespace
} // namespace vx::sys::usb
