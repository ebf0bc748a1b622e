/*
 * Builds and reads packet headers in place, in buffers that belong to the caller. Writing and
 * parsing share one length rule, and the session/sequence byte that SessionSeq packs is the one
 * that travels in header byte 8.
 */
#include "core/transport/Packet.h"

#include <cstring>
#include <stdexcept>

namespace vx::nazo::vx3::transport {

namespace packet {

std::string_view typeName(std::uint8_t type) {
    switch (type) {
    case Nop:
        return "NOP";
    case Reset:
        return "RESET";
    case Trans:
        return "TRANS";
    case Map:
        return "MAP";
    case Data:
        return "DATA";
    default:
        return "-";
    }
}

void writeHeader(std::uint8_t* header, std::uint8_t type, std::uint8_t flags,
                 std::uint8_t extraLength, std::uint32_t payloadLength) {
    std::memset(header, 0, HeaderSize);
    header[4] = type;
    header[5] = flags;
    header[11] = extraLength;
    // A TRANS packet stores 16 + 0 + 12 = 28 and occupies 32 bytes. The field has 16 bits, so
    // payload and extra bytes together must not exceed 65523.
    writeU16(header + 2, static_cast<std::uint16_t>(payloadLength + extraLength + LengthBase));
}

void writeTrans(std::uint8_t* packet, std::uint8_t sessionSeq, std::uint8_t streamId,
                std::uint16_t transFlags) {
    writeHeader(packet, Trans, 0, 0, TransPayloadSize);
    // Has to follow writeHeader(), which zeroes the whole header.
    packet[8] = sessionSeq;
    std::uint8_t* payload = packet + HeaderSize;
    std::memset(payload, 0, TransPayloadSize);
    payload[0] = streamId;
    writeU16(payload + 2, transFlags);
}

BlockField decodeBlockField(std::uint16_t field) {
    // 0x9005 decodes to block 5, fragment 1, last set; bits 10 and 11 are ignored.
    return BlockField{static_cast<std::uint16_t>(field & 0x3FF),
                      static_cast<std::uint8_t>((field >> 12) & 0x7), (field & 0x8000) != 0};
}

std::uint16_t nextBlock(std::uint16_t block) {
    // Block numbers wrap from 1023 to 0.
    return static_cast<std::uint16_t>((block + 1) & 1023);
}

std::optional<View> parse(const std::uint8_t* bytes, std::size_t size) {
    // Comes first because the length field and byte 11 are read next.
    if (bytes == nullptr || size < HeaderSize)
        return std::nullopt;
    const std::uint16_t length = readU16(bytes + 2);
    const std::uint8_t extra = bytes[11];
    if (length < LengthBase + extra)
        return std::nullopt;
    // Length 30 with 2 extra bytes gives a packet of 34 bytes whose 16 payload bytes start at
    // offset 18.
    const std::uint32_t packetSize = 4u + length;
    if (packetSize > size)
        return std::nullopt;
    View view{};
    view.header = bytes;
    view.type = static_cast<std::uint8_t>(bytes[4] & 0x0F);
    view.flags = bytes[5];
    view.blockField = readU16(bytes + 6);
    view.sessionSeq = bytes[8];
    view.extraLength = extra;
    view.packetSize = packetSize;
    // The view points into the given bytes and copies nothing, so they must outlive it.
    view.payload = bytes + HeaderSize + extra;
    view.payloadLength = static_cast<std::uint32_t>(length - LengthBase - extra);
    return view;
}

} // namespace packet

SessionSeq::SessionSeq(std::uint8_t session, std::uint8_t sequence)
    : session_(session), sequence_(sequence) {
    // The mask test accepts 0 to 31 only, so "no session" can come from the default constructor
    // but not from this one.
    if ((session_ & 0x1F) != session_)
        throw std::invalid_argument("Session out of range");
    if ((sequence_ & 0x7) != sequence_)
        throw std::invalid_argument("Sequence out of range");
}

std::uint8_t SessionSeq::value() const {
    if (!isValid())
        throw std::runtime_error("SessionSeq value is invalid");
    // Session 3 with sequence 5 gives 0xA3.
    return static_cast<std::uint8_t>((sequence_ << 5) | session_);
}

} // namespace vx::nazo::vx3::transport
