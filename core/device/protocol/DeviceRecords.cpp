/*
 * Translates the payloads of device replies into plain records by reading fields at fixed offsets.
 * Most decoders accept a short payload: two of them first copy it into a zero-filled array of full
 * size, so that every later index is valid, and the eco mode decoder checks for an empty one. The
 * memory configuration and the trace text instead return nothing when there is too little to
 * decode.
 */
#include "core/device/protocol/DeviceRecords.h"

#include <algorithm>

namespace vx::nazo::vx3::device {

namespace device_records {

// The first `size` payload bytes, zero where the reply has none.
template <std::size_t Size> std::array<std::uint8_t, Size> zeroFilledPayload(const Message& reply) {
    // The array is cleared first and then overwritten as far as the reply goes. Bytes beyond Size
    // are ignored, so a longer reply still decodes.
    std::array<std::uint8_t, Size> bytes{};
    const std::size_t available = std::min(payloadSize(reply), Size);
    // With no payload the pointer to it is not even asked for.
    if (available > 0)
        std::copy_n(payload(reply), available, bytes.begin());
    return bytes;
}

// Index 0 is the lowest bit: of the value 6, bits 1 and 2 are set and bit 0 is not.
bool bit(std::uint32_t value, int index) {
    return ((value >> index) & 1) != 0;
}

} // namespace device_records

int depthOfFlag(int flag) {
    switch (flag) {
    case 0:
        return 16;
    case 1:
    case 2:
        return 24;
    case 3:
        return 30;
    case 4:
        return 36;
    case 5:
        return 40;
    default:
        return 0;
    }
}

DeviceConfig decodeDeviceConfig(const Message& reply) {
    using device_records::bit;
    const auto p = device_records::zeroFilledPayload<DeviceConfig::PayloadSize>(reply);
    DeviceConfig config;
    config.sku = readU32(&p[0]);
    config.firmwareVersion = {p[4], p[5], p[6]};
    config.compatibilityCode = p[7];
    config.headCount = p[8];
    config.configByte9 = p[9];
    config.outputCount = p[10];
    config.secondVersion = {p[11], p[12], p[13]};
    config.headGroupCount = p[14];
    // Byte 15 is passed over; the clock starts at 16.
    config.minPixelClock = readU32(&p[16]);
    const std::uint16_t flags = readU16(&p[20]);
    config.sdmCapable = bit(flags, 0);
    config.configFlag1 = bit(flags, 1);
    // The two tables give each flag its bit number by position, so their order must follow the
    // bits. A byte 22 of 5 sets featureA0 and featureA2; byte 23 does the same for the B flags.
    // Bits 6 and 7 are ignored.
    bool* standard[] = {&config.featureA0, &config.featureA1, &config.featureA2,
                        &config.featureA3, &config.featureA4, &config.featureA5};
    bool* sdm[] = {&config.featureB0, &config.featureB1, &config.featureB2,
                   &config.featureB3, &config.featureB4, &config.featureB5};
    for (int i = 0; i < 6; ++i) {
        *standard[i] = bit(p[22], i);
        *sdm[i] = bit(p[23], i);
    }
    config.maxPixelClock = readU32(&p[24]);
    config.memorySize = readU32(&p[28]);
    config.firmwareBuild = readU32(&p[32]);
    const std::uint16_t width = readU16(&p[36]);
    const std::uint16_t height = readU16(&p[38]);
    const std::uint32_t pixels = readU32(&p[40]);
    // Zero stands for "not given", whether the adapter sent it or the payload ended early. Each
    // limit falls back on its own: a payload of 38 bytes supplies the width, while height and
    // pixels become 1600 and 4096000.
    config.maxWidth = width != 0 ? width : DeviceConfig::DefaultMaxWidth;
    config.maxHeight = height != 0 ? height : DeviceConfig::DefaultMaxHeight;
    config.maxPixels = pixels != 0 ? pixels : DeviceConfig::DefaultMaxPixels;
    return config;
}

std::optional<MemoryConfiguration> decodeMemoryConfiguration(const Message& reply) {
    if (payloadSize(reply) < MemoryConfiguration::PayloadSize)
        return std::nullopt;
    // Reading straight from the reply is allowed here only because the size check has passed; the
    // last field ends at byte 23.
    const std::uint8_t* p = payload(reply);
    MemoryConfiguration memory;
    memory.memByte0 = p[0];
    memory.memByte1 = p[1];
    memory.memByte2 = p[2];
    memory.memByte3 = p[3];
    memory.memWord4 = readU16(p + 4);
    memory.memByte6 = p[6];
    // Larger kinds are folded into 3, so a 7 is stored as 3.
    memory.memKind = std::min<std::uint8_t>(p[7], 3);
    memory.memValue8 = readU32(p + 8);
    memory.memValue12 = readU32(p + 12);
    memory.memValue16 = readU32(p + 16);
    memory.memValue20 = readU32(p + 20);
    return memory;
}

NazoCapabilities decodeCapabilities(const Message& reply) {
    const auto p = device_records::zeroFilledPayload<NazoCapabilities::PayloadSize>(reply);
    NazoCapabilities caps;
    caps.capWord0 = readU16(&p[0]);
    caps.capWord2 = readU16(&p[2]);
    caps.capByte4 = p[4];
    caps.unitKind = p[5];
    caps.capByte6 = p[6];
    caps.capByte7 = p[7];
    caps.unitCount = p[8];
    // The five bytes end at 13, and bytes 14 and 15 are skipped. The block then covers 16 to 95,
    // which leaves byte 96, the last of the 97, for the chip family.
    std::copy_n(p.begin() + 9, caps.capBytes9to13.size(), caps.capBytes9to13.begin());
    std::copy_n(p.begin() + 16, caps.capBlock.size(), caps.capBlock.begin());
    caps.chipFamily = p[96];
    return caps;
}

EcoMode decodeEcoMode(const Message& reply) {
    if (payloadSize(reply) == 0)
        return {};
    const std::uint8_t byte = payload(reply)[0];
    // Bit 0 is enabled and bit 1 is supported: a 2 means supported but switched off, a 3 means
    // both.
    return {(byte & 1) != 0, (byte & 2) != 0};
}

std::optional<std::string> decodeTraceText(const Message& reply) {
    const std::size_t size = payloadSize(reply);
    if (size == 0)
        return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(payload(reply));
    // The last byte is dropped without being looked at, so three bytes holding "ab" and a
    // terminator give "ab". The size is at least 1 here, so the subtraction cannot wrap.
    return std::string(text, size - 1);
}

} // namespace vx::nazo::vx3::device
