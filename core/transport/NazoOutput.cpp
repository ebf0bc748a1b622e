/*
 * Turns each packet into one line of text and keeps a table from session/sequence byte to stream,
 * which TRANS packets update and DATA packets read. Packets must therefore arrive in the order
 * they were sent.
 */
#include "core/transport/NazoOutput.h"

#include "core/transport/Packet.h"

#include <iomanip>

namespace vx::nazo::vx3::transport {

NazoOutput::NazoOutput(std::unique_ptr<std::ostream> file) : file_(std::move(file)) {
    // The low five bits are the session, so byte 0xA3 starts out as stream 3.
    for (std::size_t i = 0; i < streamOfSession_.size(); ++i)
        streamOfSession_[i] = static_cast<std::int32_t>(i & 0x1F);
}

void NazoOutput::packet(const std::uint8_t* bytes) {
    std::ostream& out = *file_;
    const std::uint8_t type = bytes[4] & 0x0F;
    const std::uint8_t extra = bytes[11];
    const std::uint32_t length = packet::readU16(bytes + 2);
    // A length of 20 with 4 extra bytes leaves 4 payload bytes; a length too small for its header
    // counts as no payload instead of wrapping round.
    const std::uint32_t payloadLength =
        length >= packet::LengthBase + extra ? length - packet::LengthBase - extra : 0;
    const std::uint8_t* payload = bytes + packet::HeaderSize + extra;
    if (payloadLength > 0 && type == packet::Trans)
        streamOfSession_[bytes[8]] = payload[0];
    if (payloadLength > 0 && type == packet::Data) {
        out << '[' << streamOfSession_[bytes[8]] << ']';
        for (std::uint32_t i = 0; i < payloadLength; ++i) {
            if (i + 1 == payloadLength)
                out << " [F]";
            out << ' ' << std::hex << std::setw(2) << std::setfill('0')
                << static_cast<unsigned>(payload[i]);
        }
    }
    out << '\n';
}

} // namespace vx::nazo::vx3::transport
