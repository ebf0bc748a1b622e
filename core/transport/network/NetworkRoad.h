#pragma once
// The transport factory's road to adapters on the network: the opener makes the link to a
// "VX3IP_" name or a bare peer text (resetting the adapter's receiver), and the wrapper runs it
// as an asynchronous transport that shares the given connection controller.
#include "core/transport/DefaultTransportFactory.h"

#include <memory>
#include <string>

namespace vx::nazo::vx3::transport {

constexpr std::int32_t DefaultNetworkPort = 32101;

// Null for an empty text; throws what opening the link throws.
std::unique_ptr<Transport> openNetworkTransport(const std::string& text);
// The opener and wrapper above, with this machine's networks.
DefaultTransportFactory::NetworkRoad networkRoad();

} // namespace vx::nazo::vx3::transport
