#pragma once
// The capability values of the three first-generation USB boards: written before the adapter's
// capability descriptor is applied, and the limits the board puts on the result afterwards.

#include "core/legacy/device/NazoCapabilities.h"

#include <cstdint>

namespace vx::nazo {

enum class BoardKind { Dunmo, Pirra, Fpga };

struct BoardIdentity {
    BoardKind kind;
    std::uint16_t productId;
    // The board variant the link read from the adapter.
    std::int32_t variant = 0;
    // Protocol-engine channels of a Pirra board (1 or 2).
    std::uint8_t channels = 1;
};

// The board's values over the record's defaults.
void defaultCapabilities(const BoardIdentity& board, NazoCapabilities& capabilities);

// The largest picture area (pixels) of a Pirra board of the variant.
std::int32_t pirraMaxArea(std::int32_t variant);

// What the board allows of the values a capability descriptor set.
void limitCapabilities(const BoardIdentity& board, NazoCapabilities& capabilities);

} // namespace vx::nazo
