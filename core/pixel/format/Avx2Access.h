#pragma once
// Unaligned loads and stores of the AVX2 kernels. Include it only from sources built for AVX2:
// code inlined into the paths that run without it must not carry these instructions.

#include <immintrin.h>

namespace vx::sys::pixel::avx2 {

inline __m256i load32(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}
inline __m128i load16(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
inline void store32(void* p, __m256i v) {
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}

} // namespace vx::sys::pixel::avx2
