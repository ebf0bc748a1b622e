#pragma once
// The configuration of one output as the adapter reports it, and its decoding.

#include "core/device/protocol/ManagementMessage.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vx::nazo::vx3::device {

struct OutputConfig {
    // The reply is used only when exactly this long.
    static constexpr std::size_t ReplySize = 70;
    static constexpr std::uint32_t Present = 3;
    static constexpr std::uint32_t ProbablyPresent = 2;

    std::uint32_t connectorKind = 0;
    std::uint32_t monitorPresence = 0;
    bool edidAvailable = false;
    bool statusFlag = false;
    bool extendedClockSupported = false;
    bool active = false;
    std::uint16_t configWord = 0;
    std::uint8_t priority = 255;
    std::uint32_t minPixelClock = 0;
    std::uint32_t maxPixelClock = 0;
    std::uint32_t extraLimit1 = 0;
    std::uint32_t extraLimit2 = 0;
    std::uint32_t extraLimit3 = 0;
};

// The record of an exactly 70-byte reply; nothing for any other size.
std::optional<OutputConfig> decodeOutputConfig(const Message& reply);

// "Unknown", "DirectlyAttached", "VGA", ... "DVI_I"; "Unknown" past 7.
std::string connectorKindName(std::uint32_t kind);
// "NoMonitor", "Unknown", "ProbablyPresent", "Present".
std::string monitorPresenceName(std::uint32_t presence);

} // namespace vx::nazo::vx3::device
