#pragma once
// The frame of every management message: a 22-byte header (length = size - 2, id, request
// counter, zeros, status at 20-21) and a payload. Fields are little-endian, read and written
// byte by byte; every reader here checks the bytes are there first.

#include "core/sys/logger/Levels.h"
#include "core/sys/memory/LittleEndian.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx::nazo::vx3::device {

using Message = std::vector<std::uint8_t>;

constexpr std::size_t HeaderSize = 22;
// The length field is 16 bits and does not count itself.
constexpr std::size_t MaximumMessageSize = 0xFFFF + 2;

// Every management message the adapters know, by id and by the name log lines give it; the
// one list of both.
struct NamedMessageId {
    std::uint16_t id;
    const char* name;
};

inline constexpr NamedMessageId MessageNames[] = {
    {0, "DeviceConfig"},
    {1, "DeviceString"},
    {2, "GetPowerStage"},
    {3, "SetPowerState"},
    {4, "ReadGPIO"},
    {5, "SetGPIO"},
    {6, "MemoryConfiguration"},
    {7, "EnableButtonEvent"},
    {8, "SetDebugLevel"},
    {9, "GetEcoMode"},
    {10, "SetEcoMode"},
    {11, "EnableTraceEvents"},
    {12, "GetTraceMessage"},
    {32, "OutputConfig"},
    {33, "EDID"},
    {34, "SetVideoMode"},
    {35, "SetOutputAssignment"},
    {36, "GetOutputAssignment"},
    {37, "GetDDC"},
    {38, "SetDDC"},
    {39, "LatestFrameFlip"},
    {40, "EnableFrameFlip"},
    {41, "EnableFrameOverRun"},
    {42, "EnableOutputPlug"},
    {43, "GetVideoMode"},
    {44, "ColourSpaceTransform"},
    {45, "ColourSpaceLookup"},
    {46, "SetPowerSaving"},
    {47, "SetBlanking"},
    {48, "NazoCapabilities"},
    {49, "NazoConfiguration"},
    {64, "SetOutputConfig"},
    {65, "SetHardwareCursorData"},
    {66, "SetHardwareCursorFormat"},
    {67, "SetHardwareCursorPosition"},
    {68, "GetBacklightBrightness"},
    {69, "SetBacklightBrightness"},
    {70, "GetContrast"},
    {71, "SetContrast"},
    {72, "GetPanelProperty"},
    {73, "SetPanelProperty"},
    {74, "GetHeadGroupConfiguration"},
    {75, "SetOutputActive"},
    {76, "EnableHeadGroupPlugEvent"},
    {77, "SetLinkLimits"},
    {128, "FrameFlip"},
    {129, "FrameOverrun"},
    {130, "OutputPlug"},
    {133, "ButtonEvent"},
    {134, "TraceEvent"},
    {135, "HeadGroupEvent"},
};

// The id of a name in the list; a name not in it fails the build where a constant asks for it.
consteval std::uint16_t idNamed(std::string_view name) {
    for (const NamedMessageId& entry : MessageNames)
        if (name == entry.name)
            return entry.id;
    throw "no management message of that name";
}

namespace MessageId {
constexpr std::uint16_t DeviceConfig = idNamed("DeviceConfig");
constexpr std::uint16_t MemoryConfiguration = idNamed("MemoryConfiguration");
constexpr std::uint16_t EnableButtonEvent = idNamed("EnableButtonEvent");
constexpr std::uint16_t SetDebugLevel = idNamed("SetDebugLevel");
constexpr std::uint16_t GetEcoMode = idNamed("GetEcoMode");
constexpr std::uint16_t SetEcoMode = idNamed("SetEcoMode");
constexpr std::uint16_t EnableTraceEvents = idNamed("EnableTraceEvents");
constexpr std::uint16_t GetTraceMessage = idNamed("GetTraceMessage");
constexpr std::uint16_t OutputConfig = idNamed("OutputConfig");
constexpr std::uint16_t Edid = idNamed("EDID");
constexpr std::uint16_t SetVideoMode = idNamed("SetVideoMode");
constexpr std::uint16_t SetOutputAssignment = idNamed("SetOutputAssignment");
constexpr std::uint16_t GetDdc = idNamed("GetDDC");
constexpr std::uint16_t SetDdc = idNamed("SetDDC");
constexpr std::uint16_t LatestFrameFlip = idNamed("LatestFrameFlip");
constexpr std::uint16_t EnableOutputPlug = idNamed("EnableOutputPlug");
constexpr std::uint16_t SetPowerSaving = idNamed("SetPowerSaving");
constexpr std::uint16_t SetBlanking = idNamed("SetBlanking");
constexpr std::uint16_t NazoCapabilities = idNamed("NazoCapabilities");
constexpr std::uint16_t NazoConfiguration = idNamed("NazoConfiguration");
constexpr std::uint16_t SetOutputConfig = idNamed("SetOutputConfig");
constexpr std::uint16_t SetHardwareCursorData = idNamed("SetHardwareCursorData");
constexpr std::uint16_t SetHardwareCursorFormat = idNamed("SetHardwareCursorFormat");
constexpr std::uint16_t SetHardwareCursorPosition = idNamed("SetHardwareCursorPosition");
constexpr std::uint16_t GetPanelProperty = idNamed("GetPanelProperty");
constexpr std::uint16_t SetPanelProperty = idNamed("SetPanelProperty");
constexpr std::uint16_t GetHeadGroupConfiguration = idNamed("GetHeadGroupConfiguration");
constexpr std::uint16_t SetOutputActive = idNamed("SetOutputActive");
constexpr std::uint16_t EnableHeadGroupPlugEvent = idNamed("EnableHeadGroupPlugEvent");
constexpr std::uint16_t SetLinkLimits = idNamed("SetLinkLimits");
constexpr std::uint16_t FrameFlip = idNamed("FrameFlip");
constexpr std::uint16_t FrameOverrun = idNamed("FrameOverrun");
constexpr std::uint16_t OutputPlug = idNamed("OutputPlug");
constexpr std::uint16_t ButtonEvent = idNamed("ButtonEvent");
constexpr std::uint16_t TraceEvent = idNamed("TraceEvent");
constexpr std::uint16_t HeadGroupEvent = idNamed("HeadGroupEvent");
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
