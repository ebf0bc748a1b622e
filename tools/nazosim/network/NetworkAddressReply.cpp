/*
 * Recognises the host's address query by its four setup fields and builds the fixed-size answer: a
 * status word at offset 0, the address at 4 and the port at 24, with every other byte left zero.
 */
#include "tools/nazosim/network/NetworkAddressReply.h"

#include "core/sys/memory/LittleEndian.h"

namespace vx::nazosim {

namespace address_reply {
constexpr std::uint8_t RequestType = 0xC1;
constexpr std::uint8_t Request = 0x22;
constexpr std::uint32_t Enabled = 0x2;
constexpr std::uint32_t Connected = 0x4;
} // namespace address_reply

bool isNetworkAddressRequest(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                             std::uint16_t index) {
    return requestType == address_reply::RequestType && request == address_reply::Request &&
           value == 1 && index == 0;
}

std::vector<std::uint8_t> networkAddressReply(std::uint32_t address, std::uint16_t port) {
    std::vector<std::uint8_t> reply(NetworkAddressReplySize, 0);
    if (address == 0 || port == 0)
        return reply;
    // Both bits together make 6, so the reply begins 06 00 00 00.
    sys::writeU32(reply.data(), address_reply::Enabled | address_reply::Connected);
    // Read back as a little-endian value whose top byte is the first of the dotted text.
    sys::writeU32(reply.data() + 4, address);
    sys::writeU16(reply.data() + 24, port);
    return reply;
}

} // namespace vx::nazosim
