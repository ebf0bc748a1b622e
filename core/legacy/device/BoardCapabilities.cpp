/*
 * Supplies the capability numbers of three kinds of USB board in two passes around the reading of
 * the adapter's descriptor. defaultCapabilities fills the record first, and limitCapabilities
 * later lowers what the descriptor raised above the board's own bounds. Both take a Pirra board's
 * picture area from pirraMaxArea, so its default and its limit stay equal.
 */
#include "core/legacy/device/BoardCapabilities.h"

#include <algorithm>

namespace vx::nazo {

// A variant other than 0, 1 and 2, negative ones included, gets the smallest area, so an unknown
// board is not driven beyond what the known ones allow.
std::int32_t pirraMaxArea(std::int32_t variant) {
    switch (variant) {
    case 0:
        return 2360000;
    case 1:
        return 2073600;
    case 2:
        return 1500000;
    default:
        return 614400;
    }
}

void defaultCapabilities(const BoardIdentity& board, NazoCapabilities& c) {
    c.rawMode = c.rlMode = c.rawRlMode = c.rlxMode = 1;
    c.obType = 1;
    c.obMethod = 0;
    c.videoRamEnd = 0x1000000;
    // The product id is added to a fixed base: 0x110 gives kind 0x1000110.
    c.kind = 0x1000000u + board.productId;
    switch (board.kind) {
    case BoardKind::Dunmo:
        c.renderingProtocolVersion = 0x300;
        c.diffMode = board.productId == 0x110 ? 0 : 2;
        c.diffPadding = 1;
        c.rdiffFlags = 0xD0;
        c.maxWidth = c.maxHeight = 2000;
        c.maxArea = board.variant != 0 ? 2000000 : 1500000;
        c.maxPixelClock = 210000000;
        c.minPixelClock = 8000000;
        c.ramBandwidth = 640;
        c.protoEngineChannels = 1;
        c.modeRegisterSize = 16;
        c.syncPulsePolarity688 = 1;
        break;
    case BoardKind::Pirra:
        c.renderingProtocolVersion = 0x300;
        c.diffMode = 2;
        c.diffPadding = 0;
        c.rdiffFlags = 0;
        c.maxWidth = c.maxHeight = 2048;
        c.maxArea = pirraMaxArea(board.variant);
        c.maxPixelClock = 210000000;
        c.minPixelClock = 25000000;
        c.ramBandwidth = 640;
        c.protoEngineChannels = board.channels;
        c.modeRegisterSize = 16;
        c.syncPulsePolarity688 = 0;
        break;
    case BoardKind::Fpga:
        c.renderingProtocolVersion = 0x200;
        c.diffMode = 0;
        c.diffPadding = 0;
        c.rdiffFlags = 0;
        c.maxWidth = 1280;
        c.maxHeight = 1024;
        c.maxArea = 1500000;
        c.maxPixelClock = 156000000;
        c.minPixelClock = 8000000;
        c.ramBandwidth = 320;
        c.protoEngineChannels = 1;
        c.modeRegisterSize = 11;
        c.syncPulsePolarity688 = 0;
        break;
    }
}

// Values are only lowered here, and a second call changes nothing. For a Pirra board of variant 1,
// a maxArea of 4096000 becomes 2073600, while 1500000 stays.
void limitCapabilities(const BoardIdentity& board, NazoCapabilities& c) {
    switch (board.kind) {
    case BoardKind::Dunmo:
        if (board.variant == 0)
            c.maxArea = std::min(c.maxArea, 1500000);
        break;
    case BoardKind::Pirra:
        c.maxArea = std::min(c.maxArea, pirraMaxArea(board.variant));
        c.protoEngineChannels = std::min(c.protoEngineChannels, board.channels);
        break;
    case BoardKind::Fpga:
        break;
    }
}

} // namespace vx::nazo
