/*
 * Picks the quantiser for the processor at run time, testing AVX2 first because a processor with
 * AVX2 has SSE2 as well and would otherwise get the narrower one.
 */
#include "core/encoder/Quantiser.h"

#include "core/encoder/QuantiserAvx2.h"
#include "core/encoder/QuantiserScalar.h"
#include "core/encoder/QuantiserSse2.h"
#include "core/sys/cpu/CpuFeatures.h"

namespace vx::nazo::vx3::encoder {

std::unique_ptr<Quantiser> createQuantiser(const StepTable& table) {
    if (sys::cpuHasAvx2)
        return std::make_unique<QuantiserAvx2>(table);
    if (sys::cpuHasSse2)
        return std::make_unique<QuantiserSse2>(table);
    return std::make_unique<QuantiserScalar>(table);
}

} // namespace vx::nazo::vx3::encoder
