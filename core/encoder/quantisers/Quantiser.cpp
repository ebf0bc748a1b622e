/*
 * Chooses the quantiser implementation once, at creation, from the processor's features; the
 * scalar one needs neither vector extension.
 */
#include "core/encoder/quantisers/Quantiser.h"

#include "core/encoder/quantisers/QuantiserAvx2.h"
#include "core/encoder/quantisers/QuantiserScalar.h"
#include "core/encoder/quantisers/QuantiserSse2.h"
#include "core/sys/cpu/CpuFeatures.h"

namespace vx::nazo::vx3::encoder {

std::unique_ptr<Quantiser> createQuantiser(const StepTable& table) {
    // Tested first because processors with AVX2 also have SSE2, which would otherwise be chosen.
    if (sys::cpuHasAvx2)
        return std::make_unique<QuantiserAvx2>(table);
    if (sys::cpuHasSse2)
        return std::make_unique<QuantiserSse2>(table);
    return std::make_unique<QuantiserScalar>(table);
}

} // namespace vx::nazo::vx3::encoder
