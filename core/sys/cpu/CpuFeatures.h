#pragma once
// The processor features that choose between the plain and the vector kernels.

#include <atomic>
#include <cstdint>
#include <functional>

namespace vx::sys {

// Process-wide flags, 0 or 1. Set at load and again by initCpuFeatureFlags and
// restrictCpuFeatures while kernels on other threads read them, hence atomics; a kernel reads
// each once per call, so one call never mixes two paths.
extern std::atomic<std::uint8_t> cpuHasSse2;
extern std::atomic<std::uint8_t> cpuHasAvx2;
// AVX-512 F, BW and VL with the system saving the ZMM and mask state; 1 only where cpuHasAvx2 is.
extern std::atomic<std::uint8_t> cpuHasAvx512;

struct CpuFeatures {
    bool sse2 = false;
    bool avx2 = false;
    bool avx512 = false;
};

// What detection reads from the processor; tests supply their own registers.
struct CpuIdentification {
    // (leaf, subleaf) -> {eax, ebx, ecx, edx}
    std::function<void(std::uint32_t, std::uint32_t, std::uint32_t (&)[4])> cpuid;
    std::function<std::uint64_t(std::uint32_t)> xgetbv;

    static CpuIdentification processor();
};

// Runs the feature tests in their fixed order (XGETBV only after OSXSAVE has been seen).
CpuFeatures detectCpuFeatures(const CpuIdentification& identification);
CpuFeatures detectCpuFeatures();

// Detects the processor's features and stores the flags, less any restricted ones.
void initCpuFeatureFlags();

// Turns features off for the rest of the process (tests force the plain or the SSE2 path; a
// person can rule out a misbehaving vector path). A restriction can only remove features and
// survives later detections; restrictCpuFeatures(true, true) lifts it again. Ruling out AVX2
// rules out AVX-512 too.
void restrictCpuFeatures(bool allowSse2, bool allowAvx2, bool allowAvx512 = true);

} // namespace vx::sys
