#pragma once
// The frame of every management message: a 22-byte header (length = size - 2, id, request
// counter, zeros, status at 20-21) and a payload. Fields are little-endian, read and written
// byte by byte; every reader here checks the bytes are there first.

#include "core/sys/logger/Levels.h"
#include "core/sys/memory/LittleEndian.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vx::nazo::vx3::device {

using Message = std::vector<std::uint8_t>;

constexpr std::size_t HeaderSize = 22;
// The length field is 16 bits and does not count itself.
constexpr std::size_t MaximumMessageSize = 0xFFFF + 2;

namespace MessageId {
constexpr std::uint16_t DeviceConfig = 0;
constexpr std::uint16_t MemoryConfiguration = 6;
constexpr std::uint16_t EnableButtonEvent = 7;
constexpr std::uint16_t SetDebugLevel = 8;
constexpr std::uint16_t GetEcoMode = 9;
constexpr std::uint16_t SetEcoMode = 10;
constexpr std::uint16_t EnableTraceEvents = 11;
constexpr std::uint16_t GetTraceMessage = 12;
constexpr std::uint16_t OutputConfig = 32;
constexpr std::uint16_t Edid = 33;
constexpr std::uint16_t SetVideoMode = 34;
constexpr std::uint16_t SetOutputAssignment = 35;
constexpr std::uint16_t GetDdc = 37;
constexpr std::uint16_t SetDdc = 38;
constexpr std::uint16_t LatestFrameFlip = 39;
constexpr std::uint16_t EnableOutputPlug = 42;
constexpr std::uint16_t SetPowerSaving = 46;
constexpr std::uint16_t SetBlanking = 47;
constexpr std::uint16_t NazoCapabilities = 48;
constexpr std::uint16_t NazoConfiguration = 49;
constexpr std::uint16_t SetOutputConfig = 64;
constexpr std::uint16_t SetHardwareCursorData = 65;
constexpr std::uint16_t SetHardwareCursorFormat = 66;
constexpr std::uint16_t SetHardwareCursorPosition = 67;
constexpr std::uint16_t GetPanelProperty = 72;
constexpr std::uint16_t SetPanelProperty = 73;
constexpr std::uint16_t GetHeadGroupConfiguration = 74;
constexpr std::uint16_t SetOutputActive = 75;
constexpr std::uint16_t EnableHeadGroupPlugEvent = 76;
constexpr std::uint16_t SetLinkLimits = 77;
constexpr std::uint16_t FrameFlip = 128;
constexpr std::uint16_t FrameOverrun = 129;
constexpr std::uint16_t OutputPlug = 130;
constexpr std::uint16_t ButtonEvent = 133;
constexpr std::uint16_t TraceEvent = 134;
constexpr std::uint16_t HeadGroupEvent = 135;
// No request is pending.
constexpr std::uint16_t None = 0xFFFF;
} // namespace MessageId

// The results of a request besides the adapter's own status words.
namespace Result {
constexpr std::uint16_t Success = 0;
// The adapter's "nothing waiting" for trace messages; not logged as a failure.
constexpr std::uint16_t Quiet = 11;
constexpr std::uint16_t NotSent = 240;
constexpr std::uint16_t NoReply = 241;
constexpr std::uint16_t Suspended = 243;
} // namespace Result

// The level at which a caller logs a failed request: a request not sent has been logged where its
// write failed, or was not written because the adapter has left, which is no failure; the caller
// then adds a debug line only.
constexpr int requestFailureLevel(std::uint16_t result, int level) {
    return result == Result::NotSent ? sys::Logger::Debug : level;
}

// The name of an id for log lines; "Unknown" for an id without one.
std::string messageName(std::uint16_t id);
// 128 to 135 except 131; every other received message is a reply.
bool isEventId(std::uint16_t id);

// What a received message is: too short (under 4 bytes), framed wrongly (its length field is not
// its size - 2), an event for the subscribers, or a reply for the waiting request.
enum class ReceivedKind { TooShort, BadLength, Event, Reply };
ReceivedKind classifyReceived(const Message& message);

using sys::readU16;
using sys::readU32;
using sys::writeU16;
using sys::writeU32;

// The header fields of a message; 0 when the message is too short to hold the field.
std::uint16_t messageLengthField(const Message& message);
std::uint16_t messageIdOf(const Message& message);
std::uint16_t messageStatus(const Message& message);
// Payload bytes (those past the header), 0 for a message of a header or less.
std::size_t payloadSize(const Message& message);
const std::uint8_t* payload(const Message& message);

// A whole message as the adapter frames it: header with the id, byte 4-5 the counter (or the
// event's subject), the status; then the payload. Used by the simulator and the tests.
Message frameMessage(std::uint16_t id, std::uint16_t counter, std::uint16_t status,
                     const std::vector<std::uint8_t>& payloadBytes);

} // namespace vx::nazo::vx3::device
