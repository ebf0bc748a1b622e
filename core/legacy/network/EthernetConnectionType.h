#pragma once
// The "IP" connection type: finds first-generation display devices on the local networks by a
// broadcast on each interface, answers presence and description by asking a device for its
// descriptor, and opens EtherConn links. A device is named by the dotted address it answered
// from (never by a name a resolver could point elsewhere), and only answers from inside the
// asking interface's own subnet are taken. Off unless the machine enables the medium
// (NetworkMedia.h). Called on the device manager's thread.

#include "core/legacy/links/LinkConnectionType.h"
#include "core/platform/net/Networking.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vx::nazo {

class EthernetConnectionType : public LinkConnectionTypeCommon, public virtual sys::Logger::Logged {
public:
    static constexpr std::uint16_t DiscoveryPort = 45055;
    // The machine's interfaces; throws a core exception when they cannot be read.
    using InterfaceSource = std::function<std::vector<sys::NetworkInterface>()>;

    // Throws ErrorCodeException 6 while the medium "IP" is off.
    explicit EthernetConnectionType(InterfaceSource interfaces = sys::enumerateNetworkInterfaces,
                                    std::uint16_t discoveryPort = DiscoveryPort);

    void listDevices(std::vector<LinkAdapterInfo>& list) override;
    bool isPresent(const std::string& name) override;
    std::unique_ptr<NazoConn> createConn(const std::string& name, std::uint32_t protocolVersion,
                                         std::uint8_t option) override;
    // Asks for the descriptor whatever the request: the count received (0 when none came).
    std::size_t deviceControl(const std::string& name, const std::uint8_t* request,
                              std::size_t requestLength, std::uint8_t* reply,
                              std::size_t replyCapacity, std::uint32_t* deviceCode) override;

private:
    void discoverOn(const sys::NetworkInterface& entry, std::vector<LinkAdapterInfo>& list);

    InterfaceSource interfaces_;
    std::uint16_t discoveryPort_;
};

// The connection type of the device manager's keyword "IP"; null (logged) while the medium is
// off.
std::unique_ptr<LinkConnectionType> createEthernetConnectionType();

} // namespace vx::nazo
