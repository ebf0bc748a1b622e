#pragma once
// The RGB kernel chosen for one source: byte order from its FourCC, instruction set from the
// processor and from the alignment of the rows the coder reads in place.

#include "core/encoder/transform/BlockTransformKernels.h"

#include <cstdint>

namespace vx::nazo::vx3::encoder {

class TileToSkipTransformer {
public:
    explicit TileToSkipTransformer(RgbTransform transform) : kernel_(transform) {}

    void operator()(const std::uint8_t* pixels, int stride, std::int16_t* plane0,
                    std::int16_t* plane1, std::int16_t* plane2) const {
        kernel_(pixels, stride, plane0, plane1, plane2);
    }

    RgbTransform kernel() const { return kernel_; }

private:
    RgbTransform kernel_;
};

// fourCC: the source's four characters, the first in the lowest byte. "XBGR" and "ABGR" sources
// have red in byte 0; every other code has blue in byte 0. alignment: the source's row stride
// OR-ed with four times its horizontal offset in pixels; AVX2 needs it to be a multiple of 32.
// The kernels load rows unaligned, so any alignment is safe; a processor without SSE2 gets the
// plain kernel.
TileToSkipTransformer chooseRgbTransform(std::uint32_t fourCC, std::int32_t alignment);

} // namespace vx::nazo::vx3::encoder
