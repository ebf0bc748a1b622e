/*
 * Checks how MAC address texts are parsed and how loadNetworkSettings turns configured devices
 * into static neighbour entries. The second test writes devices below the Nazos group of the
 * registry, loads the settings, and reads back the entries that the os layer recorded instead of
 * changing the system's table. It therefore runs only on a backend that records them.
 */
#include "core/platform/net/NetworkSettings.h"
#include "core/platform/net/Networking.h"
#include "core/platform/tests/LoopbackFixtures.h"
#include "os/NetworkInterfaces.h"
#include "os/Socket.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

namespace vx::sys {
namespace {

TEST(MacAddressText, SixHexadecimalBytesSeparatedByDashes) {
    using MacBytes = std::array<std::uint8_t, 6>;
    // A byte may have one or two digits in either case, and white space may follow the last one.
    // Three digits, another separator, a byte too few or too many, or a dash at the end give no
    // address at all.
    const struct {
        const char* text;
        std::optional<MacBytes> bytes;
    } cases[] = {
        {"00-1b-2C-3d-4e-5F", MacBytes{0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}},
        {"0-1-2-3-4-5", MacBytes{0, 1, 2, 3, 4, 5}},
        {"ff-ff-ff-ff-ff-ff \t", MacBytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"00-11-22-33-44", std::nullopt},
        {"00-11-22-33-44-", std::nullopt},
        {"00:11:22:33:44:55", std::nullopt},
        {"100-11-22-33-44-55", std::nullopt},
        {"00-11-22-33-44-55-66", std::nullopt},
        {"00-11-22-33-44-5g", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(networking::parseMacAddress(c.text), c.bytes) << c.text;
}

class StaticNeighbours : public ::testing::Test {
protected:
    // The skip returns from here, so on a backend that records nothing no key is touched.
    // Otherwise devices left by an earlier run are removed, since they would add entries to the
    // count.
    void SetUp() override {
        if (!os::testing::clearRecordedNeighbourEntries())
            GTEST_SKIP() << "the Windows backend changes the system's table and records nothing";
        settings_.removeGroup("Nazos");
    }

    // A null index leaves IFIndex unwritten, so the interface has to be found from the address.
    void device(const std::string& name, const std::string& address, const std::string& mac,
                const char* index) {
        settings_.set("Nazos\\" + name, "NetworkAddress", address);
        settings_.set("Nazos\\" + name, "MACAddress", mac);
        if (index != nullptr)
            settings_.set("Nazos\\" + name, "IFIndex", index);
    }

    // Declared before settings_, so it is still in place when the destructor of settings_ deletes
    // the keys.
    os::testing::ScopedSystemRoot root_;
    test::MachineSettings settings_;
};

TEST_F(StaticNeighbours, ComeFromTheMachinesConfiguredDevicesInNameOrder) {
    std::uint32_t loopbackIndex = 0;
    std::vector<os::net::IpAddressRow> rows;
    ASSERT_TRUE(os::net::ipAddressTable(rows));
    for (const auto& row : rows) {
        if (os::net::networkToHost32(row.address) == test::Loopback)
            loopbackIndex = row.interfaceIndex;
    }
    // An address of the documentation networks that no local interface reaches.
    std::string unreached;
    for (const char* candidate : {"198.51.100.1", "203.0.113.1", "192.0.2.1"}) {
        const std::uint32_t address = os::net::inetAddress(candidate);
        bool reached = false;
        for (const auto& row : rows)
            reached = reached || (address & row.netmask) == (row.address & row.netmask);
        if (!reached) {
            unreached = candidate;
            break;
        }
    }
    ASSERT_FALSE(unreached.empty());
    // Written before a-indexed, so the expected order can come only from the names. Of the five
    // machine devices, c has a MAC address one byte short, d has no interface that reaches it and
    // e has no MAC address; these three must be left out.
    device("b-found", "127.0.0.9", "02-00-00-00-00-09", nullptr);
    device("a-indexed", "127.0.0.5", "02-00-00-00-00-05", "7");
    device("c-five-bytes", "127.0.0.6", "02-00-00-00-00", "7");
    device("d-no-interface", unreached, "02-00-00-00-00-01", nullptr);
    settings_.set("Nazos\\e-no-mac", "NetworkAddress", "127.0.0.7");
    // A user's device is no device of the machine.
    settings_.setForUser("Nazos\\f-user", "NetworkAddress", "127.0.0.8");
    settings_.setForUser("Nazos\\f-user", "MACAddress", "02-00-00-00-00-08");
    settings_.setForUser("Nazos\\f-user", "IFIndex", "7");

    loadNetworkSettings();

    const auto entries = os::testing::recordedNeighbourEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].interfaceIndex, 7u);
    EXPECT_EQ(os::net::networkToHost32(entries[0].address), 0x7F000005u);
    EXPECT_EQ(entries[0].physicalAddress[5], 5);
    EXPECT_EQ(entries[1].interfaceIndex, loopbackIndex);
    EXPECT_EQ(os::net::networkToHost32(entries[1].address), 0x7F000009u);
    EXPECT_EQ(entries[1].physicalAddress[0], 2);
}

} // namespace
} // namespace vx::sys
