/*
 * Picks one plane kernel from the requested mode and the processor flags, logs its name and hands
 * it back as a callable, so the flags are not tested again for each block.
 */
#include "core/encoder/transform/PlaneTransform.h"

#include "core/encoder/transform/BlockTransformKernels.h"
#include "core/sys/cpu/CpuFeatures.h"
#include "core/sys/logger/Logged.h"

namespace vx::nazo::vx3::encoder {

PlaneTransform makeThirdPassReduction(ThirdPassReduction mode) {
    struct Choice {
        void (*kernel)(const std::int16_t*, std::int16_t*, int);
        const char* name;
    };
    // The mode is tested before the processor flags, so the reduced kernel is used even on an AVX2
    // processor. AVX2 comes before SSE2 because a processor with both should get the wider kernel.
    const Choice choice = mode == ThirdPassReduction::Reduced
                              ? Choice{planeTransformReduced, "reduced"}
                          : sys::cpuHasAvx2 ? Choice{planeTransformAvx2, "AVX2"}
                          : sys::cpuHasSse2 ? Choice{planeTransformSse2, "SSE2"}
                                            : Choice{planeTransformScalar, "scalar"};
    const sys::Logger::Logged log("VectorOptimisedFunctions");
    VX_LOG_AT(log, sys::Logger::Info) << "plane transform: " << choice.name;
    return choice.kernel;
}

} // namespace vx::nazo::vx3::encoder
