#pragma once
// The one packet format of the streams: a 16-byte header, extra header bytes, then the payload.
// Multi-byte fields are little-endian.

#include "core/sys/memory/LittleEndian.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vx::nazo::vx3::transport {

namespace packet {

constexpr std::uint32_t HeaderSize = 16;
// The length field counts everything after its own four bytes.
constexpr std::uint32_t LengthBase = 12;
constexpr std::uint32_t TransPayloadSize = 16;
constexpr std::uint32_t MapPayloadSize = 128;
// Whole atoms per DATA packet on the direct path.
constexpr std::uint32_t DirectPayloadLimit = 4064;

enum Type : std::uint8_t { Nop = 0, Reset = 1, Trans = 2, Map = 3, Data = 4, MapReset = 5 };

constexpr std::uint8_t FlagEcho = 0x10;
constexpr std::uint8_t FlagRetransmission = 0x20;
constexpr std::uint8_t FlagBlockValid = 0x40;
constexpr std::uint8_t FlagHigh = 0x80;

// TRANS flags: the host reads the stream.
constexpr std::uint16_t TransFlagInput = 0x8;

// The dump's name of a type: "NOP" .. "DATA", "-" for 5 to 15.
std::string_view typeName(std::uint8_t type);

// Zeroes the 16 header bytes, then sets type, flags, extra length and the length field.
void writeHeader(std::uint8_t* header, std::uint8_t type, std::uint8_t flags,
                 std::uint8_t extraLength, std::uint32_t payloadLength);

// The 32-byte TRANS packet of a stream: flags 0 in the header, the session/sequence byte and the
// stream's transaction flags in the payload.
void writeTrans(std::uint8_t* packet, std::uint8_t sessionSeq, std::uint8_t streamId,
                std::uint16_t transFlags);

using sys::readU16;
using sys::readU32;
using sys::writeU16;

// The block field of bytes 6-7.
struct BlockField {
    std::uint16_t block;
    std::uint8_t fragment;
    bool last;
};
BlockField decodeBlockField(std::uint16_t field);
std::uint16_t nextBlock(std::uint16_t block);

// A packet found at the start of received bytes, every length checked against them.
struct View {
    const std::uint8_t* header;
    std::uint8_t type;
    std::uint8_t flags;
    std::uint8_t sessionSeq;
    std::uint16_t blockField;
    std::uint8_t extraLength;
    // 4 + length: the bytes the packet occupies without padding.
    std::uint32_t packetSize;
    const std::uint8_t* payload;
    std::uint32_t payloadLength;
};

// Null when fewer than 16 bytes are there, when the length field is below 12 + extra length,
// or when the packet runs past the bytes given.
std::optional<View> parse(const std::uint8_t* bytes, std::size_t size);

} // namespace packet

// A stream's session (0-31) and transaction sequence (0-7); {255, 255} is "no session".
class SessionSeq {
public:
    SessionSeq() = default;
    // Throws std::invalid_argument "Session out of range" / "Sequence out of range".
    SessionSeq(std::uint8_t session, std::uint8_t sequence);

    bool isValid() const { return session_ <= 31 && sequence_ <= 7; }
    // (sequence << 5) | session; throws std::runtime_error "SessionSeq value is invalid".
    std::uint8_t value() const;
    std::uint8_t session() const { return session_; }
    std::uint8_t sequence() const { return sequence_; }
    SessionSeq next() const { return SessionSeq(session_, (sequence_ + 1) & 7); }

    bool operator==(const SessionSeq&) const = default;

private:
    std::uint8_t session_ = 255;
    std::uint8_t sequence_ = 255;
};

} // namespace vx::nazo::vx3::transport
