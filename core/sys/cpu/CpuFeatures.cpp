#include "core/sys/cpu/CpuFeatures.h"

#include "os/Cpu.h"

#include <atomic>

namespace vx::sys {

std::atomic<std::uint8_t> cpuHasSse2{0};
std::atomic<std::uint8_t> cpuHasAvx2{0};

namespace {
constexpr std::uint32_t sse2Bit = 1u << 26;              // leaf 1, EDX
constexpr std::uint32_t fmaMovbeOsxsaveMask = 0x8401000; // leaf 1, ECX
constexpr std::uint64_t xmmYmmStateMask = 6;             // XCR0
constexpr std::uint32_t bmi1Avx2Bmi2Mask = 0x128;        // leaf 7 subleaf 0, EBX
constexpr std::uint32_t lzcntBit = 1u << 5;              // leaf 0x80000001, ECX

enum Register { Eax, Ebx, Ecx, Edx };

std::atomic<bool> sse2Allowed{true};
std::atomic<bool> avx2Allowed{true};

void storeFlags(const CpuFeatures& detected) {
    cpuHasSse2.store((detected.sse2 && sse2Allowed.load(std::memory_order_relaxed)) ? 1 : 0,
                     std::memory_order_relaxed);
    cpuHasAvx2.store((detected.avx2 && avx2Allowed.load(std::memory_order_relaxed)) ? 1 : 0,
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
    if ((registers[Ecx] & fmaMovbeOsxsaveMask) != fmaMovbeOsxsaveMask)
        return features;
    if ((identification.xgetbv(0) & xmmYmmStateMask) != xmmYmmStateMask)
        return features;
    identification.cpuid(7, 0, registers);
    if ((registers[Ebx] & bmi1Avx2Bmi2Mask) != bmi1Avx2Bmi2Mask)
        return features;
    identification.cpuid(0x80000001u, 0, registers);
    features.avx2 = (registers[Ecx] & lzcntBit) != 0;
    return features;
}

CpuFeatures detectCpuFeatures() {
    return detectCpuFeatures(CpuIdentification::processor());
}

void initCpuFeatureFlags() {
    storeFlags(detectCpuFeatures());
}

void restrictCpuFeatures(bool allowSse2, bool allowAvx2) {
    sse2Allowed.store(allowSse2, std::memory_order_relaxed);
    avx2Allowed.store(allowAvx2, std::memory_order_relaxed);
    initCpuFeatureFlags();
}

} // namespace vx::sys
