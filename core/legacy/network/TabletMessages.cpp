/*
 * Translates between raw tablet bytes and the values the host works with, keeping no state between
 * calls. Incoming bytes are copied into a Message, which therefore does not depend on the caller's
 * buffer. The version inside its descriptor can then be read, tested and answered with a version
 * reply.
 */
#include "core/legacy/network/TabletMessages.h"

#include <algorithm>
#include <cstring>

namespace vx::nazo::tablet {

Message parseMessage(const std::uint8_t* data, std::size_t length) {
    Message message;
    if (length == 0) {
        message.kind = Message::Kind::Short;
        return message;
    }
    message.type = data[0];
    if (message.type == DeviceInfoType) {
        if (length < 1 + message.descriptor.size()) {
            message.kind = Message::Kind::Short;
            return message;
        }
        message.kind = Message::Kind::DeviceInfo;
        std::memcpy(message.descriptor.data(), data + 1, message.descriptor.size());
    } else if (message.type == PortsType) {
        if (length < 7) {
            message.kind = Message::Kind::Short;
            return message;
        }
        message.kind = Message::Kind::Ports;
        // Ports come least significant byte first, unlike the descriptor's version: bytes 0x34
        // 0x12 give 0x1234. The last turn reads bytes 5 and 6, hence the minimum of 7.
        for (std::size_t i = 0; i < 3; ++i)
            message.ports[i] = static_cast<std::uint16_t>(data[1 + 2 * i] | data[2 + 2 * i] << 8);
    }
    return message;
}

std::vector<std::uint8_t> helloMessage(const std::string& hostName) {
    std::vector<std::uint8_t> hello;
    hello.reserve(hostName.size() + 2);
    hello.push_back(HelloType);
    hello.insert(hello.end(), hostName.begin(), hostName.end());
    hello.push_back(0);
    return hello;
}

std::array<std::uint8_t, 5> versionReply(bool accepted) {
    return {VersionReplyType, 0x05, 0x00, 0x00, static_cast<std::uint8_t>(accepted ? 1 : 0)};
}

// The caller must pass at least 30 bytes; no length is checked here.
std::uint16_t descriptorProtocolVersion(const std::uint8_t* descriptor) {
    return static_cast<std::uint16_t>(descriptor[28] << 8 | descriptor[29]);
}

std::string versionText(std::uint16_t version) {
    return std::to_string(version >> 8) + "." + std::to_string((version >> 4) & 0xF) + "." +
           std::to_string(version & 0xF);
}

// The patch nibble is not looked at: 0x0503 (5.0.3) is accepted, 0x0510 (5.1.0) is refused.
bool versionAccepted(std::uint16_t version) {
    return (version >> 8) == 5 && ((version >> 4) & 0xF) == 0;
}

std::string announcedName(const std::uint8_t* data, std::size_t length) {
    const std::uint8_t* end = std::find(data, data + length, std::uint8_t{0});
    std::string name(data, end);
    // The cast keeps bytes from 0x80 up from comparing as negative where char is signed.
    const bool printable = std::all_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
    });
    return printable ? name : std::string();
}

} // namespace vx::nazo::tablet
