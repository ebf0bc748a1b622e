#pragma once
// The current-generation media of adapters without hardware ("NULLVX3", "NULLUSB" and "VX3IP"):
// they discover nothing, report every named connection present, and describe it as a null
// adapter of their protocol version; the current generation's component builds the real device
// from the connection name itself. The first-generation "NULL" is a link medium over a null link.

#include "core/manager/connection/ConnectionType.h"

namespace vx::nazo {

class NullConnectionType : public ConnectionTypeCommon {
public:
    void listDevices(std::vector<AdapterInfo>& devices) override { devices.clear(); }
    bool isPresent(const std::string&) override { return true; }

protected:
    explicit NullConnectionType(std::uint16_t protocolVersion)
        : protocolVersion_(protocolVersion) {}

    // Answers the one-byte request 0 with a 30-byte description that carries the protocol
    // version in bytes 28-29; any other request, or room for less, reads nothing. Device code 0.
    std::size_t deviceControl(const std::string& address, const std::vector<std::uint8_t>& request,
                              std::uint8_t* reply, std::size_t capacity,
                              std::uint32_t* deviceCode) override;

private:
    std::uint16_t protocolVersion_;
};

class NullVX3ConnectionType : public NullConnectionType {
public:
    NullVX3ConnectionType() : NullConnectionType(AdapterInfo::CurrentGeneration) {}
};

} // namespace vx::nazo
