/*
 * Reads an adapter's capability descriptor into a NazoCapabilities record with the help of a table
 * keyed by tag number. Each table row holds a value's size, its accepted range and a small
 * function that writes one field, so the parsing loop names no field itself. The record must hold
 * its defaults beforehand, since a tag that is absent or refused leaves its field as it was.
 */
#include "core/legacy/device/NazoCapabilities.h"

#include <limits>

namespace vx::nazo {

namespace {

constexpr std::int32_t capabilityInt32Max = std::numeric_limits<std::int32_t>::max();

// Makes a captureless lambda, which converts to the plain function pointer that CapabilityTag
// holds. The cast narrows to the field's type without a check, so a row's range must fit that
// type; the one-byte fields stay at 127 or below.
#define VX_CAPABILITY_FIELD(field)                                                                 \
    [](NazoCapabilities& capabilities, std::int32_t value) {                                       \
        capabilities.field = static_cast<decltype(capabilities.field)>(value);                     \
    }

// The numbers of a row are size in bytes, then after the name the default, minimum and maximum. A
// size must be 1 to 4, because capabilityValue builds a 32-bit number.
std::map<std::uint16_t, CapabilityTag> buildCapabilityTable() {
    const NazoCapabilities d;
    return {
        {0,
         {2, "RenderingProtocolVersion", 256, 0, 32767,
          VX_CAPABILITY_FIELD(renderingProtocolVersion)}},
        {1, {1, "Raw mode", 1, 0, 1, VX_CAPABILITY_FIELD(rawMode)}},
        {2, {1, "RL mode", 1, 0, 1, VX_CAPABILITY_FIELD(rlMode)}},
        {3, {1, "RawRL mode", 1, 0, 1, VX_CAPABILITY_FIELD(rawRlMode)}},
        {4, {1, "RLX mode", 1, 0, 1, VX_CAPABILITY_FIELD(rlxMode)}},
        {5, {1, "DIFF mode", 0, 0, 3, VX_CAPABILITY_FIELD(diffMode)}},
        {6, {1, "DIFF padding", 0, 0, 15, VX_CAPABILITY_FIELD(diffPadding)}},
        {7, {2, "RDIFF flags", 0, 0, 32767, VX_CAPABILITY_FIELD(rdiffFlags)}},
        {256, {1, "Ob type", 2, 0, 127, VX_CAPABILITY_FIELD(obType)}},
        {257, {1, "Ob method", 0, 0, 127, VX_CAPABILITY_FIELD(obMethod)}},
        {258, {2, "Ob taps", d.obTaps, 0, 32767, VX_CAPABILITY_FIELD(obTaps)}},
        {259, {1, "Ob length", d.obLength, 0, 127, VX_CAPABILITY_FIELD(obLength)}},
        {260, {1, "Ob cycles", d.obCycles, 0, 127, VX_CAPABILITY_FIELD(obCycles)}},
        {512, {4, "MaxArea", 1500000, 1, 4096000, VX_CAPABILITY_FIELD(maxArea)}},
        {513, {4, "MaxWidth", 1152, 1, 2560, VX_CAPABILITY_FIELD(maxWidth)}},
        {514, {4, "MaxHeight", 864, 1, 2560, VX_CAPABILITY_FIELD(maxHeight)}},
        {515,
         {4, "MaxPixelClock", 108000000, 0, capabilityInt32Max,
          VX_CAPABILITY_FIELD(maxPixelClock)}},
        {516, {4, "MinPixelClock", 8000000, 1, 25000000, VX_CAPABILITY_FIELD(minPixelClock)}},
        {768, {4, "VideoRAMStart", 0, 0, capabilityInt32Max, VX_CAPABILITY_FIELD(videoRamStart)}},
        {769,
         {4, "VideoRAMEnd", 0x200000, 0, capabilityInt32Max, VX_CAPABILITY_FIELD(videoRamEnd)}},
        {770, {2, "RAMBandwidth", 160, 0, 32767, VX_CAPABILITY_FIELD(ramBandwidth)}},
        {1024,
         {4, "Chip ID", 0, -capabilityInt32Max, capabilityInt32Max, VX_CAPABILITY_FIELD(chipId)}},
        {1025, {1, "ProtoEngineChannels", 1, 0, 127, VX_CAPABILITY_FIELD(protoEngineChannels)}},
        {1026, {2, "Min SW version", 0, 0, 32767, VX_CAPABILITY_FIELD(minSwVersion)}},
        {1027,
         {4, "Min SW revision", 0, 0, capabilityInt32Max, VX_CAPABILITY_FIELD(minSwRevision)}},
        {1280, {1, "ModeRegisterSize", 11, 11, 16, VX_CAPABILITY_FIELD(modeRegisterSize)}},
        {1281, {1, "BigEndianFrequency", 1, 0, 1, VX_CAPABILITY_FIELD(bigEndianFrequency)}},
        {1282, {1, "SyncPulsePolarity688", 0, 0, 1, VX_CAPABILITY_FIELD(syncPulsePolarity688)}},
        {1536, {1, "Extended EDID", 0, 0, 1, VX_CAPABILITY_FIELD(extendedEdid)}},
        {1537, {1, "AVI infoframe", 0, 0, 1, VX_CAPABILITY_FIELD(aviInfoframe)}},
    };
}

#undef VX_CAPABILITY_FIELD

// A little-endian value of 1 to 4 bytes, as a signed 32-bit number (4-byte values keep their
// bits; shorter ones are never negative).
std::int32_t capabilityValue(const std::uint8_t* data, std::size_t size) {
    // Starts from the last byte, the most significant one: 60 E3 16 00 becomes 0x0016E360, which
    // is 1500000.
    std::uint32_t value = 0;
    for (std::size_t i = size; i > 0; --i)
        value = (value << 8) | data[i - 1];
    return static_cast<std::int32_t>(value);
}

} // namespace

const std::map<std::uint16_t, CapabilityTag>& capabilityTable() {
    // The language runs this initialisation once even if several threads arrive together.
    static const std::map<std::uint16_t, CapabilityTag> table = buildCapabilityTable();
    return table;
}

bool applyCapabilityDescriptor(NazoCapabilities& capabilities, const std::uint8_t* data,
                               std::size_t length) {
    // The header is the version (2 bytes) and one byte whose meaning this reader needs not.
    constexpr std::size_t headerSize = 3;
    if (data == nullptr || length < headerSize || data[0] != 1 || data[1] != 0)
        return false;
    const auto& table = capabilityTable();
    std::size_t position = headerSize;
    // position does not pass length, neither here nor after a value is stepped over, so the
    // unsigned subtraction cannot wrap.
    while (length - position >= 3) {
        const auto tag = static_cast<std::uint16_t>(data[position] | data[position + 1] << 8);
        const std::size_t size = data[position + 2];
        position += 3;
        if (size > length - position)
            break;
        const auto entry = table.find(tag);
        // The size is compared before the value is decoded. A four-byte value with its top bit set
        // turns negative, so the range check drops it for tags whose minimum is 0 or more.
        if (entry != table.end() && entry->second.size == size) {
            const std::int32_t value = capabilityValue(data + position, size);
            if (value >= entry->second.minimum && value <= entry->second.maximum)
                entry->second.store(capabilities, value);
        }
        // Refused entries are stepped over as well, which keeps the next tag aligned. A tag that
        // occurs twice ends with its last accepted value.
        position += size;
    }
    // Entries stored before an early stop stay applied, and the result is true even if none was
    // stored.
    return true;
}

} // namespace vx::nazo
