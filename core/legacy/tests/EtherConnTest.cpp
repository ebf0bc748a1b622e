/*
 * Runs EtherConn against a test device and a stream peer on the local machine, covering address
 * parsing, connecting, scrambled writes, EDID reads and the error code of each refusal. A test
 * switches the medium on with IpMediumOn, sets the device's options, starts device and peer, and
 * builds the link from nameOf, which joins their two ports into one name. The switch and both ends
 * have to exist before the link, because its constructor already talks to the device.
 */
#include "core/legacy/network/EtherConn.h"
#include "core/legacy/device/NazoCapabilities.h"
#include "core/legacy/tests/ErrorCodeOf.h"
#include "core/legacy/tests/LegacyTestAccess.h"
#include "core/legacy/tests/network/EtherTestDevice.h"
#include "core/legacy/tests/network/NtpTestPeer.h"
#include "os/Registry.h"

#include <gtest/gtest.h>

#include <string>

namespace vx::nazo {
namespace {

using Device = test::EtherTestDevice;
using Peer = test::NtpTestPeer;

std::string nameOf(const Device& device, const Peer& peer) {
    return "127.0.0.1$" + std::to_string(device.port()) + "$" + std::to_string(peer.port());
}

// Switches the medium "IP" on in the machine's settings for one test.
class IpMediumOn {
public:
    // Keep the object alive for as long as links are being opened; on leaving scope it writes
    // "no", so the medium is off for whatever runs next.
    IpMediumOn() { write("yes"); }
    ~IpMediumOn() { write("no"); }
    // A copy's destructor would switch the medium off while the first object is still in use.
    IpMediumOn(const IpMediumOn&) = delete;
    IpMediumOn& operator=(const IpMediumOn&) = delete;

private:
    // The assertions sit in a void function because a failing ASSERT_EQ returns from its function,
    // which does not compile in a constructor or destructor.
    static void write(const std::string& text) {
        namespace reg = os::registry;
        reg::Key key = nullptr;
        ASSERT_EQ(reg::createKey(reg::hiveKey(reg::Hive::LocalMachine),
                                 "Software\\Vextrel\\Nazolib\\Network", reg::KeyAllAccess, false,
                                 key),
                  0u);
        ASSERT_EQ(reg::setValue(key, "EnableIP", reg::RegSz, text.c_str(),
                                static_cast<std::uint32_t>(text.size())),
                  0u);
        reg::closeKey(key);
    }
};

TEST(EtherAddress, ParsesHostAndPorts) {
    const struct {
        const char* name;
        const char* host;
        std::uint32_t control, stream;
    } cases[] = {
        {"10.0.0.7", "10.0.0.7", 45055, 44800},         {"10.0.0.7$5000", "10.0.0.7", 5000, 44800},
        {"10.0.0.7$5000$6000", "10.0.0.7", 5000, 6000}, {"10.0.0.7$", "10.0.0.7", 45055, 44800},
        {"10.0.0.7$ 12x$", "10.0.0.7", 12, 44800},      {"10.0.0.7$abc$7", "10.0.0.7", 0, 7},
    };
    for (const auto& c : cases) {
        const EtherAddress address = parseAddress(c.name);
        EXPECT_EQ(address.host, c.host) << c.name;
        EXPECT_EQ(address.controlPort, c.control) << c.name;
        EXPECT_EQ(address.streamPort, c.stream) << c.name;
    }
}

TEST(EtherConn, ConnectsWritesAndChoosesTheScramblerByVersion) {
    IpMediumOn medium;
    for (const std::uint16_t version : {std::uint16_t{0x0300}, std::uint16_t{0x0400}}) {
        Device::Options options;
        options.version = version;
        Device device(options);
        Peer peer({});
        EtherConn link(nameOf(device, peer), 1, 0);
        EXPECT_EQ(link.protocolVersion(), version);
        EXPECT_EQ(device.stopRequests(), 1);
        NazoCapabilities capabilities;
        link.readCapabilities(capabilities);
        // The high byte of the version becomes the low part of the kind: 0x0300 gives 0x02000003
        // and 0x0400 gives 0x02000004.
        EXPECT_EQ(capabilities.kind, 0x02000000u | (version >> 8u));
        const ObfuscatorBase* expected =
            version == 0x0400 ? static_cast<const ObfuscatorBase*>(&mavetObfuscator())
                              : &generatedObfuscator();
        EXPECT_EQ(EtherConnTestAccess::scrambler(link), expected);
        EXPECT_EQ(capabilities.maxWidth, version == 0x0400 ? 1440 : 1280);
        link.chooseScrambler(2); // unknown: kept
        EXPECT_EQ(EtherConnTestAccess::scrambler(link), expected);

        const std::uint8_t bytes[] = {1, 2, 3, 4, 5};
        EXPECT_EQ(link.write(0, bytes, sizeof bytes), 5);
        // The packets are inspected only after the sync, when the written bytes have to be out.
        EXPECT_TRUE(link.sync(true));
        ASSERT_EQ(peer.packets().size(), 1u);
        sys::Block block;
        block.bytes.resize(1472);
        const auto packet = peer.packets()[0];
        std::copy(packet.begin(), packet.end(), block.bytes.begin());
        // Scrambling a second time with the same seed restores the data. The seed is the packet's
        // first byte, so the payload starts at offset 1, which also leaves 1472 - 1 = 1471 bytes
        // as the largest payload.
        expected->scramble(block, packet[0]);
        EXPECT_TRUE(std::equal(bytes, bytes + 5, block.bytes.begin() + 1));

        EXPECT_EQ(test::errorCodeOf([&] { link.write(1, bytes, 1); }), 6);
        EXPECT_EQ(test::errorCodeOf([&] { link.write(4, bytes, 1); }), 6);
        std::uint8_t buffer[4];
        EXPECT_EQ(link.read(0, buffer, 4), 0);
        EXPECT_EQ(link.maxPacketSize(0), 1471u);
    }
}

TEST(EtherConn, StaysOffUnlessTheMachineEnablesTheMedium) {
    Device device({});
    Peer peer({});
    EXPECT_EQ(test::errorCodeOf([&] { EtherConn link(nameOf(device, peer), 1, 0); }), 6);
    // The refusal has to come before any traffic, so neither end may have seen a request.
    EXPECT_EQ(device.stopRequests(), 0);
    EXPECT_EQ(peer.connectRequests(), 0);
}

TEST(EtherConn, ShortDescriptorFailsWithCode8) {
    IpMediumOn medium;
    Device::Options options;
    options.descriptorLength = 29;
    Device device(options);
    Peer peer({});
    EXPECT_EQ(test::errorCodeOf([&] { EtherConn link(nameOf(device, peer), 0, 0); }), 8);
}

TEST(EtherConn, RefusedStopFailsWithCode7) {
    IpMediumOn medium;
    Device::Options options;
    options.refuseStop = true;
    Device device(options);
    Peer peer({});
    EXPECT_EQ(test::errorCodeOf([&] { EtherConn link(nameOf(device, peer), 1, 0); }), 7);
}

TEST(EtherConn, ReadsTheEdidSkippingStaleReplies) {
    IpMediumOn medium;
    Device::Options options;
    options.staleEdidReplies = true;
    Device device(options);
    Peer peer({});
    EtherConn link(nameOf(device, peer), 0, 0);
    const auto edid = link.readEdid();
    // The four-iterator form of std::equal also fails when the lengths differ, so a short EDID
    // can't pass as a match.
    EXPECT_TRUE(std::equal(edid.begin(), edid.end(), device.edid().begin(), device.edid().end()));
    std::uint8_t last = 0;
    EXPECT_TRUE(link.readMonitorByte(last));
    EXPECT_EQ(last, device.edid()[127]);
    std::uint8_t reply[64];
    const std::uint8_t tooMany[3] = {2, 0, 128};
    EXPECT_EQ(test::errorCodeOf([&] { link.query(tooMany, 3, reply, sizeof reply); }), 3);
    const std::uint8_t value[2] = {5, 0};
    EXPECT_EQ(link.query(value, 2, reply, 2), 2u);
    EXPECT_EQ(reply[0], 0x34);
    EXPECT_EQ(reply[1], 0x12);
    const std::uint8_t badValue[2] = {5, 1};
    EXPECT_EQ(test::errorCodeOf([&] { link.query(badValue, 2, reply, 2); }), 6);
    // The same request succeeded with two bytes of room, so code 3 here comes from the empty reply
    // buffer.
    EXPECT_EQ(test::errorCodeOf([&] { link.query(value, 2, reply, 0); }), 3);
}

TEST(EtherConn, RefusedEdidByteFailsWithCode9) {
    IpMediumOn medium;
    Device::Options options;
    options.refuseEdid = true;
    Device device(options);
    Peer peer({});
    // Built outside the checked call: connecting must still succeed, and the refusal surfaces only
    // when the EDID is read.
    EtherConn link(nameOf(device, peer), 0, 0);
    EXPECT_EQ(test::errorCodeOf([&] { link.readEdid(); }), 9);
}

} // namespace
} // namespace vx::nazo
