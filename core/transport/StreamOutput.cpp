/*
 * Writes captured packets as text, one header line each, followed by the transaction fields or the
 * list of atoms in the payload. The transmission lines are separate calls that the user places
 * around a packet. Two things outlast a call: the number base of the output stream, and the count
 * of bytes still owed by an atom that was cut, which the next atom list takes up first.
 */
#include "core/transport/StreamOutput.h"

#include "core/transport/Packet.h"

#include <algorithm>
#include <iomanip>

namespace vx::nazo::vx3::transport {

namespace stream_output {
// A payload length comes from a 16-bit field and stays below 65536, so this bound never shortens a
// full dump.
constexpr std::uint32_t AllBytes = 1048576;
constexpr std::uint32_t FirstBytes = 8;
constexpr std::uint32_t LongestAtom = 4000;
} // namespace stream_output

// The stream must not be null: it is dereferenced without a check.
StreamOutput::StreamOutput(std::unique_ptr<std::ostream> file, bool dumpAll)
    : file_(std::move(file)), dumpAll_(dumpAll) {}

void StreamOutput::endLine() {
    *file_ << '\n';
    file_->flush();
}

void StreamOutput::beginTransmission(std::uint64_t size) {
    *file_ << "<<< BEGIN TRANSMISSION size=" << size << ">>>";
    endLine();
}

void StreamOutput::endTransmission(std::uint64_t size) {
    *file_ << "<<< END TRANSMISSION size=" << size << ">>>";
    endLine();
}

void StreamOutput::packet(const std::uint8_t* bytes) {
    std::ostream& out = *file_;
    const std::uint8_t type = bytes[4] & 0x0F;
    const std::uint8_t flags = bytes[5];
    const std::uint16_t field = packet::readU16(bytes + 6);
    const std::uint32_t block = field & 0x3FF;
    // Bits 12 to 14 count as a fragment number only when the flag says so: with it, a field of
    // 0x2005 gives block 5, fragment 2; without it, fragment 0.
    const std::uint32_t fragment = (flags & packet::FlagBlockValid) != 0 ? (field >> 12) & 7 : 0;
    const std::uint8_t extra = bytes[11];
    const std::uint32_t length = packet::readU16(bytes + 2);
    // The length field also covers the base and the extra header bytes. A smaller value would wrap
    // in the unsigned subtraction, so it is shown as no payload.
    const std::uint32_t payloadLength =
        length >= packet::LengthBase + extra ? length - packet::LengthBase - extra : 0;
    const std::uint8_t* payload = bytes + packet::HeaderSize + extra;

    out << "<<PACKET>>";
    endLine();
    out << std::dec << "  " << packet::typeName(type) << " b=" << block << " f=" << fragment
        << " l=" << payloadLength;
    // The base stays hexadecimal from here on, so block 16 shows as b=16 but off=10. The cast
    // keeps the byte from being printed as a character.
    out << std::hex << " ss=" << static_cast<unsigned>(bytes[8]) << " off=" << block << " fl=";
    if ((flags & packet::FlagHigh) != 0)
        out << 'h';
    if ((flags & packet::FlagEcho) != 0)
        out << 'e';
    if ((flags & packet::FlagRetransmission) != 0)
        out << 'r';
    if ((flags & packet::FlagBlockValid) != 0)
        out << 'b';
    if (payloadLength > 0 && type == packet::Trans) {
        // Fields a short payload does not hold read as 0.
        std::uint8_t trans[packet::TransPayloadSize] = {};
        std::copy_n(payload, std::min(payloadLength, packet::TransPayloadSize), trans);
        // The low word comes first: words 5 and 1 make 0x100000005, printed in hexadecimal without
        // a prefix.
        const std::uint64_t counter =
            static_cast<std::uint64_t>(packet::readU32(trans + 8)) |
            (static_cast<std::uint64_t>(packet::readU32(trans + 12)) << 32);
        const std::uint16_t transFlags = packet::readU16(trans + 2);
        out << " [ ctr=" << counter << " fl=";
        if ((transFlags & 1) != 0)
            out << 'o';
        if ((transFlags & 2) != 0)
            out << 'e';
        out << " ]";
    } else if (payloadLength > 0) {
        out << " [";
        atomList(payload, payloadLength, fragment);
        out << (dumpAll_ ? "]" : "...]");
    }
    out << '\n';
}

void StreamOutput::atomList(const std::uint8_t* payload, std::uint32_t length,
                            std::uint32_t fragment) {
    std::ostream& out = *file_;
    const std::uint32_t span =
        std::min(length, dumpAll_ ? stream_output::AllBytes : stream_output::FirstBytes);
    std::uint64_t pos = 0;
    while (pos + 2 <= span) {
        std::uint64_t atom = 0;
        // A remainder from an earlier list has no size field of its own, so its length comes from
        // the carry and the position stays at the payload's start. Fragment 0 is reported as a
        // mismatch, yet the bytes are still taken as the remainder.
        if (carry_ != 0) {
            if (fragment == 0) {
                out << "ATOM BAD FRAGMENT";
                endLine();
            }
            out << "FRAG-";
            atom = static_cast<std::uint64_t>(carry_);
            carry_ = 0;
        } else {
            atom = packet::readU16(payload + pos);
            pos += 2;
        }
        if (atom > stream_output::LongestAtom) {
            out << "ATOM BAD LENGTH " << atom;
            endLine();
        } else if (atom == 0) {
            out << "ATOM ZERO LENGTH";
            endLine();
        } else {
            // With a span of 8, an atom of 10 starts at position 2 and ends at 12: 4 bytes are
            // carried, 6 are printed. A remainder longer than the next span is cut again the same
            // way.
            if (pos + atom > span) {
                carry_ = static_cast<std::int32_t>(pos + atom - span);
                atom -= static_cast<std::uint64_t>(carry_);
                out << "FRAG-";
            }
            out << "ATOM";
            for (std::uint64_t i = 0; i < atom && pos + i < span; ++i)
                out << ' ' << std::hex << std::setw(2) << std::setfill('0')
                    << static_cast<unsigned>(payload[pos + i]);
            endLine();
        }
        // Also steps over the body of an atom refused for its length, which usually ends the walk;
        // a zero atom moves on by its size field alone.
        pos += atom;
    }
}

} // namespace vx::nazo::vx3::transport
