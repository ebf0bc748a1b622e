#pragma once
// Runs code on each instruction-set path that this processor can take.

#include "core/sys/cpu/CpuFeatures.h"

#include <string>
#include <vector>

namespace vx::nazo::vx3::encoder::test {

enum class CpuPath { Plain, Sse2, Avx2 };

inline std::string nameOf(CpuPath path) {
    switch (path) {
    case CpuPath::Plain:
        return "plain";
    case CpuPath::Sse2:
        return "SSE2";
    case CpuPath::Avx2:
        return "AVX2";
    }
    return "?";
}

// The paths the processor supports, plain first.
inline std::vector<CpuPath> supportedCpuPaths() {
    const sys::CpuFeatures features = sys::detectCpuFeatures();
    std::vector<CpuPath> paths = {CpuPath::Plain};
    if (features.sse2)
        paths.push_back(CpuPath::Sse2);
    if (features.avx2)
        paths.push_back(CpuPath::Avx2);
    return paths;
}

// Restricts the processor flags to one path for its lifetime.
class ScopedCpuPath {
public:
    explicit ScopedCpuPath(CpuPath path) {
        sys::restrictCpuFeatures(path != CpuPath::Plain, path == CpuPath::Avx2);
    }
    ~ScopedCpuPath() { sys::restrictCpuFeatures(true, true); }
    ScopedCpuPath(const ScopedCpuPath&) = delete;
    ScopedCpuPath& operator=(const ScopedCpuPath&) = delete;
};

} // namespace vx::nazo::vx3::encoder::test
