/*
 * Turns CPUID and XGETBV answers into the process-wide flags. Detection fills a CpuFeatures,
 * storeFlags combines it with the allowed switches, and restrictCpuFeatures sets those switches
 * before detecting afresh, which is how a lifted restriction brings a feature back.
 */
#include "core/sys/cpu/CpuFeatures.h"

#include "os/Cpu.h"

#include <atomic>

namespace vx::sys {

// Constant-initialized to 0, so a kernel that reads a flag before the first detection takes the
// plain path.
std::atomic<std::uint8_t> cpuHasSse2{0};
std::atomic<std::uint8_t> cpuHasAvx2{0};
std::atomic<std::uint8_t> cpuHasAvx512{0};

namespace {
constexpr std::uint32_t sse2Bit = 1u << 26;              // leaf 1, EDX
// Bits 12 (FMA), 22 (MOVBE) and 27 (OSXSAVE): 0x1000 + 0x400000 + 0x8000000.
constexpr std::uint32_t fmaMovbeOsxsaveMask = 0x8401000; // leaf 1, ECX
constexpr std::uint64_t xmmYmmStateMask = 6;             // XCR0
// Bits 3 (BMI1), 5 (AVX2) and 8 (BMI2): 0x8 + 0x20 + 0x100.
constexpr std::uint32_t bmi1Avx2Bmi2Mask = 0x128;        // leaf 7 subleaf 0, EBX
constexpr std::uint32_t lzcntBit = 1u << 5;              // leaf 0x80000001, ECX
constexpr std::uint64_t zmmStateMask = 0xE6;             // XCR0: YMM, mask and ZMM registers
constexpr std::uint32_t avx512FBwVlMask = 0xC0010000;    // leaf 7 subleaf 0, EBX

enum Register { Eax, Ebx, Ecx, Edx };

std::atomic<bool> sse2Allowed{true};
std::atomic<bool> avx2Allowed{true};
std::atomic<bool> avx512Allowed{true};

void storeFlags(const CpuFeatures& detected) {
    cpuHasSse2.store((detected.sse2 && sse2Allowed.load(std::memory_order_relaxed)) ? 1 : 0,
                     std::memory_order_relaxed);
    const bool avx2 = detected.avx2 && avx2Allowed.load(std::memory_order_relaxed);
    cpuHasAvx2.store(avx2 ? 1 : 0, std::memory_order_relaxed);
    cpuHasAvx512.store(
        (avx2 && detected.avx512 && avx512Allowed.load(std::memory_order_relaxed)) ? 1 : 0,
        std::memory_order_relaxed);
}
} // namespace

CpuIdentification CpuIdentification::processor() {
    CpuIdentification identification;
    identification.cpuid = [](std::uint32_t leaf, std::uint32_t subleaf,
                              std::uint32_t(&registers)[4]) {
        const os::CpuidRegisters r = os::cpuid(leaf, subleaf);
        registers[Eax] = r.eax;
        registers[Ebx] = r.ebx;
        registers[Ecx] = r.ecx;
        registers[Edx] = r.edx;
    };
    identification.xgetbv = [](std::uint32_t index) { return os::xgetbv(index); };
    return identification;
}

CpuFeatures detectCpuFeatures(const CpuIdentification& identification) {
    CpuFeatures features;
    std::uint32_t registers[4] = {};
    identification.cpuid(1, 0, registers);
    features.sse2 = (registers[Edx] & sse2Bit) != 0;
    // Compared with the whole mask, because a single missing bit rules AVX2 out. Without OSXSAVE
    // the XGETBV below would raise an invalid-opcode fault. Each early return leaves the features
    // not yet tested false.
    if ((registers[Ecx] & fmaMovbeOsxsaveMask) != fmaMovbeOsxsaveMask)
        return features;
    const std::uint64_t xcr0 = identification.xgetbv(0);
    // The system must save both XMM and YMM state: an XCR0 of 3 gives 3 & 6 = 2, so only the SSE2
    // result is returned.
    if ((xcr0 & xmmYmmStateMask) != xmmYmmStateMask)
        return features;
    identification.cpuid(7, 0, registers);
    if ((registers[Ebx] & bmi1Avx2Bmi2Mask) != bmi1Avx2Bmi2Mask)
        return features;
    // Worked out before the next cpuid call overwrites the registers. An XCR0 of 7 gives 7 & 0xE6
    // = 6, which refuses AVX-512 while AVX2 can still pass.
    const bool avx512 = (registers[Ebx] & avx512FBwVlMask) == avx512FBwVlMask &&
                        (xcr0 & zmmStateMask) == zmmStateMask;
    identification.cpuid(0x80000001u, 0, registers);
    features.avx2 = (registers[Ecx] & lzcntBit) != 0;
    features.avx512 = features.avx2 && avx512;
    return features;
}

CpuFeatures detectCpuFeatures() {
    return detectCpuFeatures(CpuIdentification::processor());
}

void initCpuFeatureFlags() {
    storeFlags(detectCpuFeatures());
}

void restrictCpuFeatures(bool allowSse2, bool allowAvx2, bool allowAvx512) {
    sse2Allowed.store(allowSse2, std::memory_order_relaxed);
    avx2Allowed.store(allowAvx2, std::memory_order_relaxed);
    avx512Allowed.store(allowAvx512, std::memory_order_relaxed);
    initCpuFeatureFlags();
}

} // namespace vx::sys
