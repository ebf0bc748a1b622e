#pragma once
// Network addresses: the sender of a datagram, and the address a datagram is sent to.

#include <cstdint>
#include <string>

namespace vx::sys {

class NetAddress {
public:
    virtual ~NetAddress() = default;
    // The host's name: getnameinfo without the domain; the numeric form when the name cannot be
    // found. Throws SystemError (code 7) with the socket error when neither can be made.
    virtual std::string getHostName() const = 0;
    // The dotted form.
    virtual std::string getAddressText() const = 0;
};

// A socket address as raw bytes (an IPv4 address uses 16 of them).
class IPNetAddress : public NetAddress {
public:
    static constexpr std::uint32_t Capacity = 512;

    IPNetAddress(const void* address, std::uint32_t length);

    std::string getHostName() const override;
    std::string getAddressText() const override;

    const std::uint8_t* data() const { return bytes_; }
    std::uint32_t length() const { return length_; }
    // The IPv4 address and port in network order, 0 when the bytes hold none.
    std::uint32_t ipv4Address() const;
    std::uint16_t port() const;

private:
    std::uint8_t bytes_[Capacity] = {};
    std::uint32_t length_ = 0;
};

} // namespace vx::sys
