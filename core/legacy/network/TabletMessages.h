#pragma once
// The messages a network tablet and the host exchange on the tablet's device port, and the
// announcement datagram a tablet sends to find hosts. Every message is one atom whose first byte
// is its type. Everything here reads bytes that came from the network and checks their length
// first.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vx::nazo::tablet {

constexpr std::uint16_t DevicePort = 44832;
constexpr std::uint16_t AnnouncementPort = 44833;
// Device-port messages are read into a buffer of this size; a longer one is cut.
constexpr std::size_t MessageBuffer = 500;

// Host to tablet.
constexpr std::uint8_t HelloType = 1;
constexpr std::uint8_t InfoRequestType = 0;
constexpr std::uint8_t VersionReplyType = 7;
constexpr std::uint8_t GoodbyeType = 2;
// Tablet to host.
constexpr std::uint8_t DeviceInfoType = 0;
constexpr std::uint8_t PortsType = 1;

struct Message {
    enum class Kind { DeviceInfo, Ports, Other, Short };
    Kind kind = Kind::Other;
    std::uint8_t type = 0;
    std::array<std::uint8_t, 30> descriptor{};
    // Control, render and event channel.
    std::array<std::uint16_t, 3> ports{};
};

// A message of the device port (length 0 is Short). A device info shorter than 31 bytes or a
// ports message shorter than 7 is Short: its missing bytes would be whatever the buffer held.
Message parseMessage(const std::uint8_t* data, std::size_t length);

// The hello: the type, the name the host gives (empty unless a machine setting lets the
// computer's name out), a NUL.
std::vector<std::uint8_t> helloMessage(const std::string& hostName);
std::array<std::uint8_t, 5> versionReply(bool accepted);

// The protocol version of a descriptor, bytes 28-29 most significant first: the high byte the
// major version, the low byte's upper nibble the minor, its lower nibble the patch level.
std::uint16_t descriptorProtocolVersion(const std::uint8_t* descriptor);
std::string versionText(std::uint16_t version);
// 5.0 at any patch level.
bool versionAccepted(std::uint16_t version);

// The device name of an announcement datagram: its bytes up to the first NUL, or to its end when
// there is none. Empty (refused) when the name is empty or holds a byte that is not printable
// ASCII.
std::string announcedName(const std::uint8_t* data, std::size_t length);

} // namespace vx::nazo::tablet
