#pragma once
// The adapter's answer to the host's network-address request (a vendor request to the interface,
// device to host): 28 bytes, little-endian, of status, IPv4 address and port. An adapter with a
// network path answers "enabled and connected" with its address; one without answers zeros.

#include <cstdint>
#include <optional>
#include <vector>

namespace vx::nazosim {

// Whether a control request (its setup fields) asks for the network address.
bool isNetworkAddressRequest(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                             std::uint16_t index);

// The reply for an address in host byte order (192.168.0.10 is 0xC0A8000A) and a port; zeros
// (no network path) for address or port 0.
std::vector<std::uint8_t> networkAddressReply(std::uint32_t address, std::uint16_t port);

constexpr std::size_t NetworkAddressReplySize = 28;

} // namespace vx::nazosim
