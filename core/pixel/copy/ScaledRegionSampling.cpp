#include "core/pixel/copy/ScaledRegionSampling.h"

#include "core/pixel/format/ColourKernels.h"
#include "core/sys/cpu/CpuFeatures.h"

namespace vx::sys {

void sampleRow32(const std::uint8_t* row, std::int32_t rowWidth, const std::int32_t* columns,
                 std::uint8_t* out, std::int32_t count) {
    if (cpuHasSse2 && cpuHasAvx2)
        return avx2::sampleRow32(row, rowWidth, columns, out, count);
    pixel::samplePixels32(row, columns, out, count);
}

} // namespace vx::sys
