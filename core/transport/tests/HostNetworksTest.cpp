/*
 * Checks the list of IPv4 networks read from the machine that runs the tests, and the adapter
 * address rule that consults it. What the list holds differs from host to host, so the addresses
 * to try are worked out from its own entries; loopback alone is expected by value.
 */
#include "core/transport/DefaultTransportFactory.h"
#include "core/transport/NetworkAddressRule.h"
#include "core/transport/SystemHostNetworks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace vx::nazo::vx3::transport {
namespace host_networks_test {

constexpr std::uint32_t LoopbackAddress = 0x7F000001;

std::string dotted(std::uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

TEST(SystemHostNetworks, ListsTheLoopbackNetworkInHostByteOrder) {
    const std::vector<Ipv4Network> networks = SystemHostNetworks().networks();
    const auto loopback = std::find_if(networks.begin(), networks.end(), [](const Ipv4Network& n) {
        return n.address == LoopbackAddress;
    });
    ASSERT_NE(loopback, networks.end()) << "127.0.0.1 is on every machine";
    EXPECT_EQ(loopback->netmask, 0xFF000000u);
    EXPECT_EQ(systemHostNetworks().networks().size(), networks.size());
}

TEST(SystemHostNetworks, IsTheFactorysDefaultAndJudgesAddressesOnThisMachine) {
    EXPECT_EQ(DefaultTransportFactory::NetworkRoad{}.hostNetworks, &systemHostNetworks());
    EXPECT_FALSE(isAcceptableAdapterAddress("127.0.0.2:80", &systemHostNetworks()))
        << "the loopback network is no adapter's";
    // A neighbour on each private network this machine has is accepted; the machine itself is not.
    for (const Ipv4Network& network : systemHostNetworks().networks()) {
        // A network needs room for a second host beside the machine: a /31 mask leaves ~netmask at
        // 1 and a /32 mask leaves it at 0, so both are passed over, as is a mask of 0.
        if (!isLinkLocalOrPrivate(network.address) || network.netmask == 0 ||
            (~network.netmask) < 2)
            continue;
        const std::uint32_t base = network.address & network.netmask;
        // Host 1 is tried unless the machine has that number itself: host 7 of a /24 tries host 1,
        // while host 1 tries host 2.
        const std::uint32_t neighbour = base + (network.address - base == 1 ? 2 : 1);
        EXPECT_TRUE(isAcceptableAdapterAddress(dotted(neighbour) + ":80", &systemHostNetworks()))
            << dotted(neighbour);
        EXPECT_FALSE(
            isAcceptableAdapterAddress(dotted(network.address) + ":80", &systemHostNetworks()));
    }
}

} // namespace host_networks_test
} // namespace vx::nazo::vx3::transport
