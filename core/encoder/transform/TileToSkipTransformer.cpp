/*
 * Maps a source's FourCC and row alignment to one of six RGB kernels and wraps the pointer. Byte
 * order and instruction set are decided independently.
 */
#include "core/encoder/transform/TileToSkipTransformer.h"

#include "core/sys/cpu/CpuFeatures.h"

namespace vx::nazo::vx3::encoder {

namespace {

// The array length of 5 counts the terminator. "XBGR" gives 0x52474258, with X in the lowest byte.
constexpr std::uint32_t fourCCOf(const char (&text)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])) << 24;
}

} // namespace

TileToSkipTransformer chooseRgbTransform(std::uint32_t fourCC, std::int32_t alignment) {
    const bool swapped = fourCC == fourCCOf("XBGR") || fourCC == fourCCOf("ABGR");
    // A stride of 7680 with an offset of 4 pixels gives 7680 | 16 = 7696, which is no multiple of
    // 32, so the choice falls through to SSE2.
    if (sys::cpuHasAvx2 && alignment % 32 == 0)
        return TileToSkipTransformer(swapped ? rgbTransformAvx2Swapped : rgbTransformAvx2);
    if (sys::cpuHasSse2)
        return TileToSkipTransformer(swapped ? rgbTransformSse2Swapped : rgbTransformSse2);
    return TileToSkipTransformer(swapped ? rgbTransformReferenceSwapped : rgbTransformReference);
}

} // namespace vx::nazo::vx3::encoder
