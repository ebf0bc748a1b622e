/*
 * Keeps a socket address as raw bytes and derives the host name, dotted text, IPv4 address and
 * port from them on request.
 */
#include "core/platform/net/NetAddress.h"

#include "core/platform/net/StreamErrorCodes.h"
#include "core/sys/errors/Exceptions.h"
#include "os/Error.h"
#include "os/Socket.h"

#include <algorithm>
#include <cstring>

namespace vx::sys {

namespace {

// Copies the bytes out because the buffer has no alignment guarantee for the structure. Fewer
// bytes than the structure needs are ignored.
os::net::SocketAddressIn ipv4Of(const std::uint8_t* bytes, std::uint32_t length) {
    os::net::SocketAddressIn address;
    if (length >= sizeof address)
        std::memcpy(static_cast<void*>(&address), bytes, sizeof address);
    return address;
}
} // namespace

// An address longer than 512 bytes is cut, and length() then reports 512.
IPNetAddress::IPNetAddress(const void* address, std::uint32_t length)
    : length_(std::min(length, Capacity)) {
    std::memcpy(bytes_, address, length_);
}

std::string IPNetAddress::getHostName() const {
    std::string host;
    if (os::net::nameInfo(bytes_, length_, false, host) == 0)
        return host;
    // The second request asks for the numeric form. If it fails too, its error is the one thrown.
    const std::uint32_t error = os::net::nameInfo(bytes_, length_, true, host);
    if (error == 0)
        return host;
    throw SystemError(streamerrors::TransferFailed, error);
}

std::string IPNetAddress::getAddressText() const {
    return os::net::addressText(ipv4Address());
}

std::uint32_t IPNetAddress::ipv4Address() const {
    const os::net::SocketAddressIn address = ipv4Of(bytes_, length_);
    // In another address family these bytes would mean something else, so the answer is 0.
    return address.family == os::net::AddressFamilyInet ? address.address : 0;
}

std::uint16_t IPNetAddress::port() const {
    const os::net::SocketAddressIn address = ipv4Of(bytes_, length_);
    return address.family == os::net::AddressFamilyInet ? address.port : 0;
}

} // namespace vx::sys
