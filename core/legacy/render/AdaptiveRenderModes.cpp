/*
 * Chooses how the two planes are drawn from the board kind and flag bits: adaptively with a cache
 * on kinds 4 and 5, otherwise by two independent difference modes.
 */
#include "core/legacy/render/AdaptiveRenderMode.h"
#include "core/legacy/render/RenderModeFactories.h"
#include "core/legacy/render/StdRenderMode168.h"

namespace vx::nazo {

std::unique_ptr<RenderMode168> createAdaptiveRenderMode(std::int32_t kind, std::int32_t flags,
                                                        std::uint8_t* cache) {
    if (cache == nullptr || (kind != 4 && kind != 5))
        return std::make_unique<StdRenderMode168>(
            createDiffRenderMode<std::uint16_t>(kind, flags, cache),
            createDiffRenderMode<std::uint8_t>(kind, flags, cache));
    const auto padBits = static_cast<std::uint8_t>(flags & 0xF);
    std::unique_ptr<RenderMode168> mode;
    // With 0x10 clear, bit 0x40 has no effect.
    if ((flags & 0x10) == 0)
        mode = std::make_unique<AdaptiveRenderModePirra>(cache, padBits);
    else if ((flags & 0x40) != 0)
        mode = std::make_unique<AdaptiveRenderModeDunmo<1>>(cache, padBits);
    else
        mode = std::make_unique<AdaptiveRenderModeDunmo<0>>(cache, padBits);
    // Bits 8 to 15 hold the quality inverted: 0 there gives 255, which turns adaptation off; 0x5F
    // gives 160.
    mode->setQuality(static_cast<std::uint8_t>(255 - ((flags >> 8) & 0xFF)));
    return mode;
}

} // namespace vx::nazo
