#pragma once
// The processor identification registers.

#include <cstdint>

namespace vx::os {

struct CpuidRegisters {
    std::uint32_t eax = 0;
    std::uint32_t ebx = 0;
    std::uint32_t ecx = 0;
    std::uint32_t edx = 0;
};

// CPUID with the given leaf and subleaf; all zero for a leaf the processor does not have.
CpuidRegisters cpuid(std::uint32_t leaf, std::uint32_t subleaf);

// XGETBV of an extended control register. Call only after CPUID has shown OSXSAVE.
std::uint64_t xgetbv(std::uint32_t index);

} // namespace vx::os
