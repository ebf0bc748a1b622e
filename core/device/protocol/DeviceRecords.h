#pragma once
// The records of the device messages, decoded from their replies. Each decoder reads only the
// bytes that are there: a short payload reads as zeros for what is missing.

#include "core/device/protocol/ManagementMessage.h"
#include "core/sys/text/HexText.h"

#include <array>
#include <cstdint>
#include <optional>

namespace vx::nazo::vx3::device {

struct DeviceConfig {
    static constexpr std::size_t PayloadSize = 44;
    static constexpr std::uint16_t DefaultMaxWidth = 2560;
    static constexpr std::uint16_t DefaultMaxHeight = 1600;
    static constexpr std::uint32_t DefaultMaxPixels = 4096000;
    // The firmware is usable only with this compatibility code.
    static constexpr std::uint8_t CompatibleCode = 6;

    std::uint32_t sku = 0;
    sys::VersionTriple firmwareVersion{};
    std::uint32_t firmwareBuild = 0;
    std::uint8_t compatibilityCode = 0;
    std::uint8_t headCount = 0;
    std::uint8_t headGroupCount = 0;
    std::uint8_t configByte9 = 0;
    std::uint8_t outputCount = 0;
    sys::VersionTriple secondVersion{};
    // Hz: the highest clock of the standard depth set.
    std::uint32_t minPixelClock = 0;
    bool featureA0 = false, featureA1 = false, featureA2 = false, featureA3 = false,
         featureA4 = false, featureA5 = false;
    // Hz: the highest clock of the SDM depth set.
    std::uint32_t maxPixelClock = 0;
    bool featureB0 = false, featureB1 = false, featureB2 = false, featureB3 = false,
         featureB4 = false, featureB5 = false;
    bool sdmCapable = false;
    bool configFlag1 = false;
    std::uint32_t memorySize = 0;
    std::uint32_t maxPixels = DefaultMaxPixels;
    std::uint16_t maxWidth = DefaultMaxWidth;
    std::uint16_t maxHeight = DefaultMaxHeight;
};

// The bits per pixel a depth flag stands for: 0 for 16, 1 and 2 for 24, 3 for 30, 4 for 36, 5
// for 40; 0 for any other flag.
int depthOfFlag(int flag);

struct MemoryConfiguration {
    static constexpr std::size_t PayloadSize = 24;
    std::uint8_t memByte0 = 0, memByte1 = 0, memByte2 = 0, memByte3 = 0;
    std::uint16_t memWord4 = 0;
    std::uint8_t memByte6 = 0;
    // 0, 1, 2, or 3 for any value from 3 on.
    std::uint8_t memKind = 0;
    std::uint32_t memValue8 = 0, memValue12 = 0, memValue16 = 0, memValue20 = 0;
};

struct NazoCapabilities {
    static constexpr std::size_t PayloadSize = 97;
    std::uint16_t capWord0 = 0;
    std::uint16_t capWord2 = 0;
    std::uint8_t capByte4 = 0;
    std::uint8_t unitKind = 0;
    std::uint8_t capByte6 = 0, capByte7 = 0;
    std::uint8_t unitCount = 0;
    std::array<std::uint8_t, 5> capBytes9to13{};
    std::array<std::uint8_t, 80> capBlock{};
    // 0 Pexa, 1 Tindle, 2 Korren.
    std::uint8_t chipFamily = 0;
};

struct EcoMode {
    bool enabled = false;
    bool supported = false;
};

// From whole reply messages (header and payload).
DeviceConfig decodeDeviceConfig(const Message& reply);
// The reply to a memory configuration request holds 24 payload bytes; a shorter one is none.
std::optional<MemoryConfiguration> decodeMemoryConfiguration(const Message& reply);
NazoCapabilities decodeCapabilities(const Message& reply);
EcoMode decodeEcoMode(const Message& reply);
// The payload without its last (terminating) byte; nothing for a reply without payload.
std::optional<std::string> decodeTraceText(const Message& reply);

} // namespace vx::nazo::vx3::device
