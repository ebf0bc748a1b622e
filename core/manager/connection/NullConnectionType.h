#pragma once
// The media of adapters without hardware: they discover nothing, report every named connection
// present, and describe it as a null adapter of their protocol version (512 for "NULL", the
// current generation for "NULLVX3", "NULLUSB" and "VX3IP", whose component builds the real device
// from the connection name itself).

#include "core/manager/connection/ConnectionType.h"

namespace vx::nazo {

class NullConnectionType : public ConnectionTypeCommon {
public:
    NullConnectionType() : NullConnectionType(AdapterInfo::FirstGeneration) {}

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
