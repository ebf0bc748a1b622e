/*
 * Checks which kind of transport a factory builds for a name, and what the transports of one
 * factory share. A scripted USB adapter and a logging network opener take the place of real
 * devices, so a test can compare the dynamic type of the result with the texts the opener was
 * asked for. The fixture wires both into a new factory on each call, which means an adapter must
 * be replaced before the factory is made. The access struct reads the factory's own pointers to
 * show that the USB controller and the writer factory survive later builds. A last test covers how
 * setting texts are read as true or false.
 */
#include "core/sys/time/StopWatchClock.h"
#include "core/transport/DefaultTransportFactory.h"
#include "core/transport/DirectUsbTransport.h"
#include "core/transport/FileTransport.h"
#include "core/transport/tests/TransportWorld.h"
#include "os/Paths.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vx::nazo::vx3::transport {

// Stands outside the unnamed namespace below, since a struct declared in there would be a
// different type from the one the factory's header can name. The pointers are returned as shared
// copies, so a test can hold an earlier one and compare it with the factory's current one.
struct DefaultTransportFactoryTestAccess {
    // Shared with the transports; null before the first USB build.
    static std::shared_ptr<UsbConnectionController>
    usbConnectionController(const DefaultTransportFactory& factory) {
        return factory.usbController_;
    }
    static std::shared_ptr<DefaultAsyncWriterFactory>
    writerFactory(const DefaultTransportFactory& factory) {
        return factory.writerFactory_;
    }
};

namespace {

// What the network opener and the asynchronous wrapper of a factory were asked.
class NetworkRoadLog {
public:
    // An inert transport that is recognised by its type. The wrapper stores the controller it was
    // given in the public field, and tests read it there, because connectionController() answers
    // null.
    class Opened : public Transport {
    public:
        std::unique_ptr<OutStream> createOutStream(std::uint8_t) override { return nullptr; }
        std::unique_ptr<InStream> createInStream(std::uint8_t) override { return nullptr; }
        device::ConnectionController* connectionController() override { return nullptr; }
        TransportKind kind() override { return TransportKind::Asynchronous; }
        std::shared_ptr<device::ConnectionController> controller;
    };

    // The opener captures this log by pointer, so the log must outlive every factory that was
    // given the road. The two flags are read when the opener runs, not when the road is made.
    DefaultTransportFactory::NetworkRoad road(const HostNetworks* host = nullptr) {
        DefaultTransportFactory::NetworkRoad network;
        network.opener = [this](const std::string& text) -> std::unique_ptr<Transport> {
            // Logged before the flags are looked at, so attempts that throw or return null are
            // counted too.
            opened.push_back(text);
            if (throws)
                throw std::runtime_error("no route");
            return opens ? std::make_unique<Opened>() : nullptr;
        };
        network.wrapper = [](std::unique_ptr<Transport> inner,
                             std::shared_ptr<device::ConnectionController> controller)
            -> std::unique_ptr<Transport> {
            auto* opened_transport = dynamic_cast<Opened*>(inner.get());
            EXPECT_NE(opened_transport, nullptr);
            if (opened_transport != nullptr)
                opened_transport->controller = std::move(controller);
            // The same transport goes back unchanged, so a test can still cast the factory's
            // result to Opened.
            return inner;
        };
        network.hostNetworks = host;
        return network;
    }

    std::vector<std::string> opened;
    bool opens = true;
    // Takes precedence over opens: when both are true, the opener throws.
    bool throws = false;
};

class HomeNetwork : public HostNetworks {
public:
    // The mask drops the last byte, so 0xC0A80001 and the scripted adapter's 0xC0A8000A both
    // reduce to 0xC0A80000 and count as one network.
    std::vector<Ipv4Network> networks() const override { return {{0xC0A80001, 0xFFFFFF00}}; }
};

// A scripted adapter that reports a network address (or none) when asked.
host::DeviceScript addressScript(std::uint32_t status) {
    host::DeviceScript script = test::transportAdapterScript();
    script.control = [status](const host::SetupPacket& setup, void* data, std::uint16_t& moved) {
        // Any other request, or one with room for fewer than 28 bytes, is refused before the
        // buffer is touched.
        if (setup.request != 0x22 || setup.length < 28)
            return -1;
        auto* bytes = static_cast<std::uint8_t*>(data);
        std::memset(bytes, 0, 28);
        bytes[0] = static_cast<std::uint8_t>(status);
        const std::uint8_t address[4] = {0x0A, 0x00, 0xA8, 0xC0}; // 192.168.0.10
        // The bytes lie lowest first, so they read as 0xC0A8000A.
        std::memcpy(bytes + 4, address, 4);
        // The port. Byte 25 stays zero from the memset, and the opener later sees the number as
        // ":80".
        bytes[24] = 80;
        moved = 28;
        return 0;
    };
    return script;
}

class FactoryTest : public ::testing::Test {
protected:
    // Takes the bus of the adapter present at the time of the call. The host pointer is passed on
    // as it is, so the object behind it has to live as long as the factory.
    DefaultTransportFactory factory(const std::string& name, const HostNetworks* host = nullptr) {
        const std::string folder =
            world.root.path().empty() ? os::temporaryPath() : world.root.path();
        return DefaultTransportFactory(name, nullptr, adapter->bus, network.road(host), clock,
                                       folder);
    }

    // Factories and transports are locals of the tests, so they are gone before these members,
    // which they refer to, are destroyed.
    test::AssertWorld world;
    std::unique_ptr<test::ScriptedTransportAdapter> adapter =
        std::make_unique<test::ScriptedTransportAdapter>();
    NetworkRoadLog network;
    sys::StopWatchClock clock;
};

TEST_F(FactoryTest, NamesChooseTheRoad) {
    const std::string usbName = adapter->usbDevice->connectionName();
    std::string lower = usbName;
    lower[0] = 'u';
    network.opens = false;
    EXPECT_FALSE(factory(lower).createTransport()) << "USB_ matches in exact case only";
    EXPECT_FALSE(factory("").createTransport());
    // Both names reached the opener unaltered: a name with no known prefix, even an empty one,
    // falls to the network road.
    EXPECT_EQ(network.opened, (std::vector<std::string>{lower, ""}));

    network.opens = true;
    auto networkBuilder = factory("VX3IP_192.168.0.10");
    auto networked = networkBuilder.createTransport();
    ASSERT_TRUE(networked);
    EXPECT_EQ(networked->kind(), TransportKind::Asynchronous);
    EXPECT_TRUE(networkBuilder.openedDevice().empty()) << "a network transport is on no bus";

    auto file = factory("FILEX:capture.bin").createKorrenTransport();
    EXPECT_NE(dynamic_cast<FileTransport*>(file.get()), nullptr) << "FILEX begins with FILE";
    // Two refused names and one opened make three; the file name never reached the opener.
    EXPECT_EQ(network.opened.size(), 3u);
}

TEST_F(FactoryTest, OneControllerAndWriterFactoryServeEveryUsbTransport) {
    auto builder = factory(adapter->usbDevice->connectionName());
    EXPECT_TRUE(builder.openedDevice().empty());
    auto first = builder.createTransport();
    auto* direct = dynamic_cast<DirectUsbTransport*>(first.get());
    ASSERT_NE(direct, nullptr);
    EXPECT_TRUE(builder.openedDevice().isOf(adapter->usbDevice))
        << "the bus device the transports were opened on";
    const auto controller = DefaultTransportFactoryTestAccess::usbConnectionController(builder);
    const auto writers = DefaultTransportFactoryTestAccess::writerFactory(builder);
    // No asynchronous wrapper is involved here, so the transport itself reports the factory's
    // controller.
    EXPECT_EQ(direct->connectionController(), controller.get());

    auto second = builder.createTransport();
    EXPECT_NE(dynamic_cast<DirectUsbTransport*>(second.get()), nullptr);
    EXPECT_EQ(DefaultTransportFactoryTestAccess::usbConnectionController(builder), controller)
        << "the device is opened once";
    EXPECT_EQ(DefaultTransportFactoryTestAccess::writerFactory(builder), writers);

    // Opened before the first transport is handed over, so a stream is in existence while the
    // rebuild takes place.
    auto management = first->createOutStream(4);
    auto korren = builder.createKorrenTransport(std::move(first));
    ASSERT_TRUE(korren);
    EXPECT_EQ(DefaultTransportFactoryTestAccess::writerFactory(builder), writers);
    // 4095 is 4096 - 1, the mask whose result is zero for multiples of 4096: 8192 gives 0, 8193
    // gives 1.
    EXPECT_EQ(writers->masksFor(0x08).zeroLengthMask, 4095u)
        << "the Korren boundary reaches the writers of the Korren endpoints";
    auto picture = korren->createOutStream(9);
    // The test sends nothing on this stream, so the single transfer comes from opening it.
    EXPECT_EQ(adapter->device->outTransfers(0x08).size(), 1u) << "RESET on the Korren endpoint";
    EXPECT_TRUE(network.opened.empty());
}

TEST_F(FactoryTest, AnAdapterOnThisHostsNetworkGetsTheNetworkRoad) {
    // Destroys the fixture's adapter first; a plain assignment would build the second one while
    // the first still existed.
    adapter.reset();
    adapter = std::make_unique<test::ScriptedTransportAdapter>(addressScript(0x6));
    const HomeNetwork home;
    auto viaNetwork = factory(adapter->usbDevice->connectionName(), &home).createTransport();
    ASSERT_TRUE(viaNetwork);
    auto* opened = dynamic_cast<NetworkRoadLog::Opened*>(viaNetwork.get());
    ASSERT_NE(opened, nullptr);
    // The address was asked for over USB, so a controller already exists when the network
    // transport is opened, and the wrapper receives that one.
    EXPECT_NE(dynamic_cast<UsbConnectionController*>(opened->controller.get()), nullptr)
        << "the network transport shares the USB controller";
    EXPECT_EQ(network.opened, (std::vector<std::string>{"192.168.0.10:80"}));

    network.throws = true;
    auto fallback = factory(adapter->usbDevice->connectionName(), &home).createTransport();
    EXPECT_NE(dynamic_cast<DirectUsbTransport*>(fallback.get()), nullptr)
        << "an opener that throws leaves the direct road";

    network.throws = false;
    // The log still holds texts from the earlier builds, which would spoil the check for an empty
    // log below.
    network.opened.clear();
    auto elsewhere = factory(adapter->usbDevice->connectionName(), nullptr).createTransport();
    EXPECT_NE(dynamic_cast<DirectUsbTransport*>(elsewhere.get()), nullptr);
    EXPECT_TRUE(network.opened.empty()) << "an address on none of this host's networks is refused";
}

// The adapter's network path comes up between the device's first build and its Korren rebuild:
// the rebuild keeps the road of the first build, under which the management channel's streams
// already write, and those streams outlive the factory that made them.
TEST_F(FactoryTest, TheKorrenRebuildKeepsTheRoadOfTheFirstBuild) {
    adapter.reset();
    host::DeviceScript script = addressScript(0x6);
    // Shared, so that copies of the callback keep one common count.
    auto answered = std::make_shared<int>(0);
    // The capture copies the old handler before the assignment replaces it, so the new handler
    // calls the old one and not itself.
    script.control = [answered, offered = script.control](const host::SetupPacket& setup,
                                                          void* data, std::uint16_t& moved) {
        // The count rises with each control request, answered or not, so only the very first can
        // have its status cleared to 0.
        const std::int32_t result = offered(setup, data, moved);
        // No network path at the first question.
        if ((*answered)++ == 0 && result == 0)
            static_cast<std::uint8_t*>(data)[0] = 0;
        return result;
    };
    adapter = std::make_unique<test::ScriptedTransportAdapter>(std::move(script));
    const HomeNetwork home;
    // Held by pointer so that the factory can be destroyed in the middle of the test.
    auto builder = std::make_unique<DefaultTransportFactory>(
        factory(adapter->usbDevice->connectionName(), &home));
    auto first = builder->createTransport();
    ASSERT_NE(dynamic_cast<DirectUsbTransport*>(first.get()), nullptr);
    auto management = first->createOutStream(4);
    ASSERT_TRUE(management);
    auto korren = builder->createKorrenTransport(std::move(first));
    ASSERT_TRUE(korren);
    EXPECT_NE(dynamic_cast<DirectUsbTransport*>(korren.get()), nullptr);
    // By now the script would offer an address on the home network, yet the opener was never
    // asked.
    EXPECT_TRUE(network.opened.empty());
    builder.reset();

    ProtocolBufferPtr buffer = management->getBuffer();
    ASSERT_TRUE(buffer);
    std::uint8_t* at = buffer->writePosition();
    // One atom: its length, then its bytes.
    const std::vector<std::uint8_t> piece = {0x02, 0x00, 0x33, 0x44};
    std::copy(piece.begin(), piece.end(), at);
    // Commit takes the end of the written bytes, here four past the start: two of length and two
    // of data.
    buffer->commit(at + piece.size());
    EXPECT_EQ(management->sendBuffer(buffer), 0);
    EXPECT_EQ(management->flush(), 0);
    // Buffers go before their stream, streams before the transport whose writer factory keeps
    // their writers.
    buffer.reset();
    // Needs an explicit reset: locals are destroyed in reverse order, so korren, declared later,
    // would otherwise go before this stream.
    management.reset();
}

TEST_F(FactoryTest, AMissingOrUnreadableAdapter) {
    auto missing = factory("USB_01ab-NOPE");
    EXPECT_FALSE(missing.createTransport());
    EXPECT_FALSE(missing.createTransport()) << "still no transport from the same factory";
    // The controller is created even when no device matches; it just stays unclaimed.
    ASSERT_TRUE(DefaultTransportFactoryTestAccess::usbConnectionController(missing));
    EXPECT_FALSE(DefaultTransportFactoryTestAccess::usbConnectionController(missing)->isClaimed());

    adapter.reset();
    host::DeviceScript unreadable = test::transportAdapterScript(0x01AB, u"");
    // Without strings the device's name cannot be read, and the same name that gave null above now
    // ends in an exception.
    unreadable.strings.clear();
    adapter = std::make_unique<test::ScriptedTransportAdapter>(std::move(unreadable));
    try {
        factory("USB_01ab-NOPE").createTransport();
        ADD_FAILURE() << "no exception";
    } catch (const TransportCreateError& error) {
        EXPECT_STREQ(error.what(), "Control transfer error.");
    }
}

// Words count in either case and by a single letter, numbers when they are not zero. "0x10" shows
// that the hexadecimal prefix is understood, since a decimal reading would stop at the x with 0.
TEST(SettingText, CountsAsTrue) {
    for (const char* text : {"True", "yes", "Y", "t", "1", "-3", "0x10"})
        EXPECT_TRUE(settingTextIsTrue(text)) << text;
    for (const char* text : {"", "0", "false", "No", "x1"})
        EXPECT_FALSE(settingTextIsTrue(text)) << text;
}

} // namespace
} // namespace vx::nazo::vx3::transport
