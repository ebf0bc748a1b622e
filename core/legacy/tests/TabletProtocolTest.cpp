/*
 * Checks the parts of the tablet link that need no connection. On the address side a host is cut
 * from an announced URL, read as a dotted address and checked against the machine's networks
 * before it may be used. On the message side raw bytes are parsed into device info, ports or a
 * name, and the host's own messages are built. The cases hold no shared state; they fix byte
 * positions, lengths and the answer to malformed input.
 */
#include "core/legacy/network/TabletAddress.h"
#include "core/legacy/network/TabletMessages.h"

#include <gtest/gtest.h>

namespace vx::nazo {
namespace {

TEST(TabletAddress, TakesTheHostOfAnHttpUrlOnly) {
    // Port and path are cut off. An empty result stands both for a wrong scheme and for a URL
    // without a host, so a caller cannot tell them apart.
    const struct {
        const char* url;
        const char* host;
    } cases[] = {
        {"http://192.168.1.20:49152/description.xml", "192.168.1.20"},
        {"http://tablet.local/description.xml", "tablet.local"},
        {"http://10.0.0.3", "10.0.0.3"},
        {"http://", ""},
        {"https://192.168.1.20/d.xml", ""},
        {"ftp://192.168.1.20/", ""},
        {"http:/", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hostFromUrl(c.url), c.host) << c.url;
}

TEST(TabletAddress, ParsesOnlyPlainDottedAddresses) {
    // The first number goes into the top byte: 192, 168, 1, 20 are C0, A8, 01, 14.
    EXPECT_EQ(parseDottedAddress("192.168.1.20"), 0xC0A80114u);
    EXPECT_EQ(parseDottedAddress("0.0.0.0"), 0u);
    // Refused are too few or too many parts, a value over 255, an empty part, a trailing blank,
    // hexadecimal, names, and more than three digits even when the value is small.
    for (const char* text : {"", "192.168.1", "192.168.1.20.1", "256.1.1.1", "1..1.1", "a.b.c.d",
                             "192.168.1.20 ", "0x7f.0.0.1", "1.2.3.0001", "tablet.local"})
        EXPECT_FALSE(parseDottedAddress(text)) << text;
}

TEST(TabletAddress, AllowsOnlyPrivateAddressesOnThisMachinesNetworksAndNeverLoopback) {
    const auto up = [](std::uint32_t address, std::uint32_t netmask, bool isUp = true) {
        sys::NetworkInterface entry;
        entry.address = address;
        entry.netmask = netmask;
        entry.up = isUp;
        return entry;
    };
    const std::vector<sys::NetworkInterface> interfaces = {
        up(0xC0A80105, 0xFFFFFF00),        // 192.168.1.5/24
        up(0x0A010001, 0xFFFF0000, false), // 10.1.0.1/16, down
        up(0xA9FE0A0A, 0xFFFF0000),        // 169.254.10.10/16
        up(0x08080801, 0xFFFFFF00),        // 8.8.8.1/24, public
        up(0x7F000001, 0xFF000000),        // loopback
    };
    const struct {
        std::uint32_t address;
        bool allowed;
    } cases[] = {
        {0x7F000001, false}, {0xC0A80120, true},  {0xA9FE0102, true},  {0xC0A80220, false},
        {0x0A010002, false}, {0x08080808, false}, {0xCB007109, false}, {0xAC100001, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tabletAddressAllowed(c.address, interfaces), c.allowed) << std::hex << c.address;
    // No interface list is passed here, so only answers that hold on every machine can be tested.
    EXPECT_FALSE(tabletHostAllowed("127.0.0.1"));
    EXPECT_FALSE(tabletHostAllowed("localhost"));
    EXPECT_FALSE(tabletHostAllowed(""));
}

TEST(TabletMessages, ReadsDeviceInfoAndPortsAndRefusesShortOnes) {
    // One type byte and 30 descriptor bytes, so info[n] is descriptor[n - 1]. The version is in
    // descriptor bytes 28 and 29, high byte first, hence 0x05 at info[29] gives 0x0500.
    std::vector<std::uint8_t> info(31, 0);
    info[1] = 0x11;
    info[29] = 0x05;
    auto message = tablet::parseMessage(info.data(), info.size());
    ASSERT_EQ(message.kind, tablet::Message::Kind::DeviceInfo);
    EXPECT_EQ(message.descriptor[0], 0x11);
    EXPECT_EQ(tablet::descriptorProtocolVersion(message.descriptor.data()), 0x0500);
    EXPECT_EQ(tablet::parseMessage(info.data(), 30).kind, tablet::Message::Kind::Short);

    // Type 1 and three ports of two bytes, low byte first: 0x20, 0xAF is 0xAF20. That makes seven
    // bytes; with six, or none at all, the message is Short.
    const std::uint8_t ports[] = {1, 0x20, 0xAF, 0x01, 0x02, 0xFF, 0xFF};
    message = tablet::parseMessage(ports, sizeof ports);
    ASSERT_EQ(message.kind, tablet::Message::Kind::Ports);
    EXPECT_EQ(message.ports[0], 0xAF20);
    EXPECT_EQ(message.ports[1], 0x0201);
    EXPECT_EQ(message.ports[2], 0xFFFF);
    EXPECT_EQ(tablet::parseMessage(ports, 6).kind, tablet::Message::Kind::Short);
    EXPECT_EQ(tablet::parseMessage(ports, 0).kind, tablet::Message::Kind::Short);

    // An unknown type is no error: it is reported as Other with its number, so a reader can pass
    // over it.
    const std::uint8_t other[] = {9, 1};
    message = tablet::parseMessage(other, sizeof other);
    EXPECT_EQ(message.kind, tablet::Message::Kind::Other);
    EXPECT_EQ(message.type, 9);
}

TEST(TabletMessages, HostMessagesHaveTheirFixedForm) {
    EXPECT_EQ(tablet::helloMessage(""), (std::vector<std::uint8_t>{1, 0}));
    EXPECT_EQ(tablet::helloMessage("PC"), (std::vector<std::uint8_t>{1, 'P', 'C', 0}));
    EXPECT_EQ(tablet::versionReply(true), (std::array<std::uint8_t, 5>{7, 5, 0, 0, 1}));
    EXPECT_EQ(tablet::versionReply(false), (std::array<std::uint8_t, 5>{7, 5, 0, 0, 0}));
    EXPECT_EQ(tablet::DevicePort, 44832);
    EXPECT_EQ(tablet::AnnouncementPort, 44833);
}

// The high byte is the major version, then four bits each for minor and patch, so 0x0519 reads
// 5.1.9. Only the patch may vary: 0x0509 passes and 0x0510 does not.
TEST(TabletMessages, AcceptsVersionFiveZeroAtAnyPatchLevel) {
    EXPECT_TRUE(tablet::versionAccepted(0x0509));
    EXPECT_TRUE(tablet::versionAccepted(0x0500));
    EXPECT_FALSE(tablet::versionAccepted(0x0510));
    EXPECT_FALSE(tablet::versionAccepted(0x0400));
    EXPECT_FALSE(tablet::versionAccepted(0));
    EXPECT_EQ(tablet::versionText(0x0519), "5.1.9");
}

TEST(TabletMessages, AnnouncedNamesEndAtNulOrTheDatagram) {
    const std::uint8_t withNul[] = {'t', 'a', 'b', 0, 'x'};
    EXPECT_EQ(tablet::announcedName(withNul, sizeof withNul), "tab");
    const std::uint8_t withoutNul[] = {'t', 'a', 'b'};
    EXPECT_EQ(tablet::announcedName(withoutNul, sizeof withoutNul), "tab");
    const std::uint8_t empty[] = {0, 't'};
    EXPECT_EQ(tablet::announcedName(empty, sizeof empty), "");
    // A control character rejects the whole name instead of being dropped from it.
    const std::uint8_t control[] = {'t', '\n', 0};
    EXPECT_EQ(tablet::announcedName(control, sizeof control), "");
    EXPECT_EQ(tablet::announcedName(withNul, 0), "");
}

} // namespace
} // namespace vx::nazo
