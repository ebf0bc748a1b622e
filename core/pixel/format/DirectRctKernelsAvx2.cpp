#include "core/pixel/format/DirectRctKernelsAvx2.h"

#include "core/pixel/format/ColourKernelsSse2.h"

#include <immintrin.h>

namespace vx::sys::pixel::avx2 {

namespace {

__m128i loadEight(const std::uint8_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

void storeSamples(std::int16_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

__m256i clampDirect(__m256i v) {
    return _mm256_min_epi16(_mm256_max_epi16(v, _mm256_set1_epi16(-255)), _mm256_set1_epi16(255));
}

// Sixteen pixels, eight chroma pairs, into the planes: 32-bit sums of madd products, shifted by
// 15 and 13, narrowed with signed saturation and clamped to -255 to 255, as the scalar
// arithmetic. chroma holds (U, V) of pairs 0-3 | 4-7 as the two 16-bit halves of each 32-bit
// lane; first holds (Y, Y) of pixels 0-3 | 8-11 the same way, second of pixels 4-7 | 12-15, so
// that the pack of their sums puts the pixels in order.
void storeDirectStep(__m256i chroma, __m256i first, __m256i second, const RctPlaneRows& planes,
                     std::int32_t at) {
    auto sum = [&](int uFactor, int vFactor) {
        return _mm256_madd_epi16(chroma, _mm256_set1_epi32((vFactor << 16) | uFactor));
    };
    auto shifted = [](__m256i s, int offset, int shift) {
        return _mm256_srai_epi32(_mm256_sub_epi32(s, _mm256_set1_epi32(offset)), shift);
    };
    // r0-3, b0-3 | r4-7, b4-7; each pair's sample doubled gives its two pixels in order.
    const __m256i differences = clampDirect(_mm256_packs_epi32(
        shifted(sum(3209, 19733), 2936576, 13), shifted(sum(19734, 6660), 3378432, 13)));
    storeSamples(planes.redDifference + at, _mm256_unpacklo_epi16(differences, differences));
    storeSamples(planes.blueDifference + at, _mm256_unpackhi_epi16(differences, differences));

    // 38156Y as (Y, Y) · (19078, 19078), plus the pair's (10107U - 247V) from the same half.
    const __m256i chromaTerm = sum(10107, -247);
    auto lumaSamples = [&](__m256i lumaPairs, __m256i pairTerms) {
        const __m256i product = _mm256_madd_epi16(lumaPairs, _mm256_set1_epi16(19078));
        return shifted(_mm256_add_epi32(product, pairTerms), 1856192, 15);
    };
    const __m256i low =
        lumaSamples(first, _mm256_shuffle_epi32(chromaTerm, _MM_SHUFFLE(1, 1, 0, 0)));
    const __m256i high =
        lumaSamples(second, _mm256_shuffle_epi32(chromaTerm, _MM_SHUFFLE(3, 3, 2, 2)));
    storeSamples(planes.luma + at, clampDirect(_mm256_packs_epi32(low, high)));
}

void yuv420RctStep(const std::uint8_t* luma, const std::uint8_t* u, const std::uint8_t* v,
                   const RctPlaneRows& planes, std::int32_t at) {
    const __m256i lumaBytes =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(luma)));
    const __m256i firstPixels =
        _mm256_setr_epi8(0, -1, 0, -1, 1, -1, 1, -1, 2, -1, 2, -1, 3, -1, 3, -1, 8, -1, 8, -1, 9,
                         -1, 9, -1, 10, -1, 10, -1, 11, -1, 11, -1);
    const __m256i secondPixels =
        _mm256_setr_epi8(4, -1, 4, -1, 5, -1, 5, -1, 6, -1, 6, -1, 7, -1, 7, -1, 12, -1, 12, -1, 13,
                         -1, 13, -1, 14, -1, 14, -1, 15, -1, 15, -1);
    storeDirectStep(_mm256_cvtepu8_epi16(_mm_unpacklo_epi8(loadEight(u), loadEight(v))),
                    _mm256_shuffle_epi8(lumaBytes, firstPixels),
                    _mm256_shuffle_epi8(lumaBytes, secondPixels), planes, at);
}

// 32 bytes of groups Y0, U, Y1, V: the even bytes are the sixteen lumas in order, the odd ones
// the eight (U, V) pairs.
void yuyvRctStep(const std::uint8_t* source, const RctPlaneRows& planes, std::int32_t at) {
    const __m256i groups = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source));
    const __m256i luma = _mm256_and_si256(groups, _mm256_set1_epi16(0x00FF));
    storeDirectStep(_mm256_srli_epi16(groups, 8), _mm256_unpacklo_epi16(luma, luma),
                    _mm256_unpackhi_epi16(luma, luma), planes, at);
}

} // namespace

std::int32_t yuv420RctSteps(const std::uint8_t* luma, const std::uint8_t* u, const std::uint8_t* v,
                            const RctPlaneRows& planes, std::int32_t count) {
    std::int32_t i = 0;
    for (; count - i >= 16; i += 16)
        yuv420RctStep(luma + i, u + i / 2, v + i / 2, planes, planes.startColumn + i);
    return i;
}

void yuyvRowToRct(const std::uint8_t* source, std::int32_t startColumn, const RctPlaneRows& planes,
                  std::int32_t count) {
    // An odd first pixel alone, as the SSE2 form converts it; then whole groups.
    const std::int32_t head = count > 0 ? (startColumn & 1) : 0;
    sse2::yuyvRowToRct(source, startColumn, planes, head);
    source += 4 * head;
    std::int32_t i = head;
    for (; count - i >= 16; i += 16)
        yuyvRctStep(source + 2 * (i - head), planes, planes.startColumn + i);
    sse2::yuyvRowToRct(
        source + 2 * (i - head), 0,
        {planes.luma, planes.redDifference, planes.blueDifference, planes.startColumn + i},
        count - i);
}

} // namespace vx::sys::pixel::avx2
