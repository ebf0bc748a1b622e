#pragma once
// Which render kind a chip starts in, and the three render modes (8-bit, 16-bit, two-plane)
// built for a kind, its flags and the pixel cache.

#include "core/legacy/device/NazoCapabilities.h"
#include "core/legacy/render/RenderMode.h"

#include <cstdint>
#include <memory>

namespace vx::nazo {

struct RenderKind {
    std::uint32_t kind;
    std::int32_t flags;
};

// The last of raw, run-length, raw/run-length and mixed that the chip offers, replaced by the
// difference kinds when it has them; the flags carry "RDIFF flags" and "DIFF padding".
RenderKind initialRenderKind(const NazoCapabilities& capabilities);

// Each throws sys::ErrorCodeException 6 for a kind outside 0 to 5.
std::unique_ptr<RenderMode<std::uint8_t>> makeRenderMode8(std::int32_t kind, std::int32_t flags,
                                                          std::uint8_t* shadow);
std::unique_ptr<RenderMode<std::uint16_t>> makeRenderMode16(std::int32_t kind, std::int32_t flags,
                                                            std::uint8_t* shadow);
std::unique_ptr<RenderMode168> makeRenderMode168(std::int32_t kind, std::int32_t flags,
                                                 std::uint8_t* shadow);

} // namespace vx::nazo
