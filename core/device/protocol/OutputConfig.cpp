/*
 * Turns the adapter's output configuration reply into an OutputConfig and names two of its fields
 * for the log. The flag word and the connector kind together choose whether the analog or the
 * digital limits are taken. Nothing here keeps state.
 */
#include "core/device/protocol/OutputConfig.h"

namespace vx::nazo::vx3::device {

namespace output_config {

// Kinds whose limits are always the digital column; 1 and 7 take it only with flag bit 5.
bool usesDigitalLimits(std::uint32_t kind, std::uint16_t flags) {
    switch (kind) {
    case 0:
    case 3:
    case 4:
    case 5:
    case 6:
        return true;
    case 1:
    case 7:
        return (flags & 0x20) != 0;
    default:
        return false;
    }
}

} // namespace output_config

std::optional<OutputConfig> decodeOutputConfig(const Message& reply) {
    // The size is checked before any field is read; the furthest read below ends 48 bytes into the
    // payload.
    if (reply.size() != OutputConfig::ReplySize)
        return std::nullopt;
    const std::uint8_t* p = payload(reply);
    OutputConfig config;
    config.connectorKind = p[0];
    const std::uint16_t flags = readU16(p + 2);
    config.monitorPresence = flags & 3;
    config.edidAvailable = (flags & 0x04) != 0;
    config.statusFlag = (flags & 0x08) != 0;
    config.extendedClockSupported = (flags & 0x10) != 0;
    // This bit is inverted: set means inactive. Flags of 0x47 give presence 3, an available EDID
    // and an inactive output.
    config.active = (flags & 0x40) == 0;
    config.configWord = readU16(p + 4);
    config.priority = p[6];
    // Analog values at the first offset of each pair, digital at the second.
    const std::size_t column =
        output_config::usesDigitalLimits(config.connectorKind, flags) ? 1 : 0;
    // A maximum and its minimum lie side by side, so clock columns are 8 bytes apart and the extra
    // limits 4. Digital values come from offsets 16, 20, 28, 36 and 44, analog ones from 8, 12,
    // 24, 32 and 40.
    config.maxPixelClock = readU32(p + 8 + 8 * column);
    config.minPixelClock = readU32(p + 12 + 8 * column);
    config.extraLimit1 = readU32(p + 24 + 4 * column);
    config.extraLimit2 = readU32(p + 32 + 4 * column);
    config.extraLimit3 = readU32(p + 40 + 4 * column);
    return config;
}

std::string connectorKindName(std::uint32_t kind) {
    static const char* const names[] = {"Unknown",
                                        "DirectlyAttached",
                                        "VGA",
                                        "DVI_D",
                                        "HDMI",
                                        "DisplayPortExternal",
                                        "DisplayPortEmbedded",
                                        "DVI_I"};
    // The kind is a whole byte of the reply, so values past the table can arrive.
    return kind < 8 ? names[kind] : "Unknown";
}

std::string monitorPresenceName(std::uint32_t presence) {
    static const char* const names[] = {"NoMonitor", "Unknown", "ProbablyPresent", "Present"};
    return presence < 4 ? names[presence] : "Unknown";
}

} // namespace vx::nazo::vx3::device
