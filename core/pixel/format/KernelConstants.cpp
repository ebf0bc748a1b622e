/*
 * Fills the shared table of vector constants from a static initialiser, so the kernels can read it
 * without setting it up themselves. The table starts as zeros and is filled only after processor
 * detection has reported SSE2.
 */
#include "core/pixel/format/KernelConstants.h"

#include "core/pixel/format/ColourKernels.h"
#include "core/sys/cpu/CpuFeatures.h"

namespace vx::sys::pixel {

PixelKernelConstants pixelKernelConstants{};

void initPixelKernelConstants() {
    // Must come before the test below, which reads the flag this call sets.
    initCpuFeatureFlags();
    if (!cpuHasSse2)
        return;
    PixelKernelConstants& k = pixelKernelConstants;
    k.low16Of32 = _mm_set1_epi32(0x0000FFFF);
    k.residualMask = _mm_set1_epi32(0x00070307);
    k.lowByteOf32 = _mm_set1_epi32(0x000000FF);
    k.lowByteOf16 = _mm_set1_epi16(0x00FF);
    k.secondByteOf32 = _mm_set1_epi32(0x0000FF00);
    k.sevens = _mm_set1_epi8(0x07);
    k.threes = _mm_set1_epi8(0x03);
    k.lumaOffset = _mm_set1_epi16(16);
    k.chromaOffset = _mm_set1_epi16(128);
    k.greenFromU = _mm_set1_epi16(3209);
    k.greenFromV = _mm_set1_epi16(6660);
    k.blueFromU = _mm_set1_epi16(16525);
    k.redFromV = _mm_set1_epi16(13073);
    k.lumaFactor = _mm_set1_epi16(9539);
    k.rounding = _mm_set1_epi16(8);
    // With 8-bit channels, R - G and B - G run from 0 - 255 to 255 - 0, so these bounds keep every
    // valid difference.
    k.rctLowerBound = _mm_set1_epi16(-255);
    k.rctUpperBound = _mm_set1_epi16(255);
    k.zero = _mm_setzero_si128();
}

namespace {
// Runs after the processor features are known: initPixelKernelConstants detects them itself.
[[maybe_unused]] const bool constantsFilled = (initPixelKernelConstants(), true);
} // namespace

} // namespace vx::sys::pixel
