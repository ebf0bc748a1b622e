#pragma once
// Shared by the colour-kernel tests: forcing a processor path, random rows, reference walks.

#include "core/pixel/format/ColourArithmetic.h"
#include "core/sys/cpu/CpuFeatures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace vx::sys::test {

using pixel::Rgb;
using pixel::yuvToRgbSingleShift;
using pixel::yuvToRgbTwoStage;

enum class Path { Scalar, Sse2, Avx2, Avx512 };

inline const char* pathName(Path path) {
    switch (path) {
    case Path::Scalar:
        return "scalar";
    case Path::Sse2:
        return "SSE2";
    case Path::Avx2:
        return "AVX2";
    case Path::Avx512:
        return "AVX512";
    }
    return "?";
}

// Runs the kernels on one path for its lifetime; the processor's own features come back after.
class ForcedPath {
public:
    explicit ForcedPath(Path path) {
        restrictCpuFeatures(path != Path::Scalar, path == Path::Avx2 || path == Path::Avx512,
                            path == Path::Avx512);
    }
    ~ForcedPath() { restrictCpuFeatures(true, true); }
    ForcedPath(const ForcedPath&) = delete;
    ForcedPath& operator=(const ForcedPath&) = delete;

    // False when the processor cannot take the path (the test then skips).
    static bool available(Path path) {
        const CpuFeatures features = detectCpuFeatures();
        switch (path) {
        case Path::Scalar:
            return true;
        case Path::Sse2:
            return features.sse2;
        case Path::Avx2:
            return features.avx2;
        case Path::Avx512:
            return features.avx512;
        }
        return false;
    }
};

inline std::vector<std::uint8_t> randomBytes(std::mt19937& random, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

// The colour of pixel k of a 4:2:0 row by the given arithmetic: its own luma and the chroma of
// column (startColumn + k) / 2, counted from the first pixel's pair.
template <class Arithmetic>
Rgb yuv420Reference(const std::uint8_t* luma, const std::uint8_t* u, const std::uint8_t* v,
                    std::int32_t k, std::int32_t startColumn, Arithmetic arithmetic) {
    const std::int32_t chroma = ((startColumn & 1) + k) / 2;
    return arithmetic(luma[k], u[chroma], v[chroma]);
}

// The colour of pixel k of a 4:2:2 row whose first pixel is at column startColumn; groupStart
// is the group of that first pixel.
template <class Arithmetic>
Rgb yuyvReference(const std::uint8_t* groupStart, std::int32_t k, std::int32_t startColumn,
                  Arithmetic arithmetic) {
    const std::int32_t column = (startColumn & 1) + k;
    const std::uint8_t* group = groupStart + 4 * (column / 2);
    return arithmetic(group[(column & 1) ? 2 : 0], group[1], group[3]);
}

struct TwoStageArithmetic {
    Rgb operator()(int y, int u, int v) const { return yuvToRgbTwoStage(y, u, v); }
};

struct SingleShiftArithmetic {
    Rgb operator()(int y, int u, int v) const { return yuvToRgbSingleShift(y, u, v); }
};

} // namespace vx::sys::test
