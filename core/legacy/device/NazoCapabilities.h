#pragma once
// What a first-generation chip can do: its decompressor's commands, its resolution, clock and
// memory limits and how its mode registers are coded. Filled once when the register layer is
// made (the link's readCapabilities), read afterwards.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace vx::nazo {

// The payload scrambler's parameters a board reports: set B goes with scrambler type 2 (the
// Ethernet link's values, and the record's defaults), set A with type 1.
struct ScramblerSet {
    std::uint16_t taps;
    std::uint8_t length;
    std::uint8_t cycles;
};
constexpr ScramblerSet scramblerSetA{0x1B1, 8, 2};
constexpr ScramblerSet scramblerSetB{0x110, 9, 3};

struct NazoCapabilities {
    std::uint32_t vendorId = 0;
    std::uint32_t kind = 0;
    std::int32_t refreshLimit = 120;
    std::string text;
    std::uint16_t renderingProtocolVersion = 256;
    std::uint8_t rawMode = 1;
    std::uint8_t rlMode = 1;
    std::uint8_t rawRlMode = 1;
    std::uint8_t rlxMode = 1;
    std::uint8_t diffMode = 0;
    std::uint8_t diffPadding = 0;
    std::uint16_t rdiffFlags = 0;
    std::uint8_t obType = 2;
    std::uint8_t obMethod = 0;
    std::uint16_t obTaps = scramblerSetB.taps;
    std::uint8_t obLength = scramblerSetB.length;
    std::uint8_t obCycles = scramblerSetB.cycles;
    std::int32_t maxArea = 1500000;
    std::int32_t maxWidth = 1152;
    std::int32_t maxHeight = 864;
    std::int32_t maxPixelClock = 108000000;
    std::int32_t minPixelClock = 8000000;
    std::int32_t videoRamStart = 0;
    std::int32_t videoRamEnd = 0x200000;
    std::uint16_t ramBandwidth = 160;
    std::int32_t chipId = 0;
    std::uint8_t protoEngineChannels = 1;
    std::uint16_t minSwVersion = 0;
    std::int32_t minSwRevision = 0;
    std::uint8_t modeRegisterSize = 11;
    std::uint8_t bigEndianFrequency = 1;
    std::uint8_t syncPulsePolarity688 = 0;
    std::uint8_t extendedEdid = 0;
    std::uint8_t aviInfoframe = 0;
};

// One tag of the capability descriptor: its value's size, name and accepted range.
struct CapabilityTag {
    std::size_t size;
    const char* name;
    std::int32_t defaultValue;
    std::int32_t minimum;
    std::int32_t maximum;
    void (*store)(NazoCapabilities& capabilities, std::int32_t value);
};

// The tags by number, built on first use; any thread may read it.
const std::map<std::uint16_t, CapabilityTag>& capabilityTable();

// Applies a capability descriptor: a 16-bit version that must be 1, one further byte, then
// entries {uint16 tag, uint8 length, value}, all little-endian. An entry is stored when its tag
// is known, its length is the tag's size and its value lies in the tag's range; others are
// skipped. Parsing stops at fewer than 3 bytes or a value that runs past the end. False when the
// descriptor is too short for its header or of another version (nothing is applied then).
bool applyCapabilityDescriptor(NazoCapabilities& capabilities, const std::uint8_t* data,
                               std::size_t length);

} // namespace vx::nazo
