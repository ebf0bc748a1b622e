// SSE2 block transform kernels (SSE2 only: no horizontal additions).
#include "core/encoder/transform/BlockTransformKernels.h"

#include "core/encoder/transform/PyramidLevels.h"

namespace vx::nazo::vx3::encoder {

namespace {

// Sums and differences of the two 16-bit halves of every 32-bit unit of a, then of b, with
// 16-bit wrapping.
inline void unitSumsWrapping(__m128i a, __m128i b, __m128i& sum, __m128i& diff) {
    // The shift pair sign-extends the low half of each unit to 32 bits. The values then already
    // fit 16 bits, so the saturating pack leaves them unchanged and the wrapping happens in the
    // add and subtract below. Halves 30000 and 10000 thus give -25536, where packing their 32-bit
    // sum would clamp it to 32767.
    const __m128i even = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16),
                                         _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
    const __m128i odd = _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16));
    sum = _mm_add_epi16(even, odd);
    diff = _mm_sub_epi16(even, odd);
}

// The same for values whose pair sums fit 16 bits (samples of 8-bit pixels).
inline void unitSumsSmall(__m128i a, __m128i b, __m128i& sum, __m128i& diff) {
    const __m128i plus = _mm_set1_epi16(1);
    // _mm_set_epi16 lists the highest lane first, so lane 0 holds 1 and lane 1 holds -1: each
    // difference is the even half less the odd half.
    const __m128i minus = _mm_set_epi16(-1, 1, -1, 1, -1, 1, -1, 1);
    // The pack saturates instead of wrapping, so this form matches the reference only while each
    // pair sum fits 16 bits.
    sum = _mm_packs_epi32(_mm_madd_epi16(a, plus), _mm_madd_epi16(b, plus));
    diff = _mm_packs_epi32(_mm_madd_epi16(a, minus), _mm_madd_epi16(b, minus));
}

// Works down the columns first and across them second. Wrapping addition gives the same result in
// either order, so this agrees with the reference, which adds the four samples of a cell at once.
// The Wrapping flag is settled at compile time and costs nothing in the loop.
template <bool Wrapping> inline void pyramid(const __m128i (&row)[8], std::int16_t* out) {
    __m128i sum[4], diff[4];
    for (int i = 0; i < 4; ++i) {
        // Each vector now covers one row of cells: a 32-bit unit holds the two column sums, or
        // column differences, of one cell.
        sum[i] = _mm_add_epi16(row[2 * i], row[2 * i + 1]);
        diff[i] = _mm_sub_epi16(row[2 * i], row[2 * i + 1]);
    }
    auto unitSums = [](__m128i a, __m128i b, __m128i& s, __m128i& d) {
        if constexpr (Wrapping)
            unitSumsWrapping(a, b, s, d);
        else
            unitSumsSmall(a, b, s, d);
    };
    // Cell rows 0 and 2 give the first eight values of each level-1 class, rows 1 and 3 the rest.
    __m128i cellUpper, cellLower, h[2], v[2], d[2];
    // The even units of cell rows 0 and 2 are the left cells of quadrants 0 to 3 and the odd units
    // are the right cells, which is the order that both the output and pyramidLevels23 expect.
    unitSums(evenUnits(sum[0], sum[2]), oddUnits(sum[0], sum[2]), cellUpper, h[0]);
    unitSums(evenUnits(sum[1], sum[3]), oddUnits(sum[1], sum[3]), cellLower, h[1]);
    // Adding the two vertical differences of a cell gives its vertical coefficient; subtracting
    // them gives the diagonal one.
    unitSums(evenUnits(diff[0], diff[2]), oddUnits(diff[0], diff[2]), v[0], d[0]);
    unitSums(evenUnits(diff[1], diff[3]), oddUnits(diff[1], diff[3]), v[1], d[1]);
    for (int half = 0; half < 2; ++half) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 + 8 * half), h[half]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32 + 8 * half), v[half]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48 + 8 * half), d[half]);
    }
    // This fills out[0] to out[15]; the loop above has filled the other 48 positions.
    pyramidLevels23(cellUpper, cellLower, out);
}

template <int RedShift, int BlueShift>
inline void rgbTransform(const std::uint8_t* pixels, int stride, std::int16_t* plane0,
                         std::int16_t* plane1, std::int16_t* plane2) {
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    __m128i y[8], cr[8], cb[8];
    for (int r = 0; r < 8; ++r) {
        const auto* line = reinterpret_cast<const __m128i*>(pixels + r * stride);
        // Eight pixels of four bytes make 32 bytes, so two unaligned loads take in exactly one row
        // of the block.
        const __m128i left = _mm_loadu_si128(line);
        const __m128i right = _mm_loadu_si128(line + 1);
        auto channel = [&](__m128i x, int shift) {
            // In a little-endian 32-bit pixel a shift of 16 brings byte 2 to the bottom; the mask
            // then drops the bytes above it.
            return _mm_and_si128(_mm_srli_epi32(x, shift), byteMask);
        };
        const __m128i red = _mm_packs_epi32(channel(left, RedShift), channel(right, RedShift));
        const __m128i green = _mm_packs_epi32(channel(left, 8), channel(right, 8));
        const __m128i blue = _mm_packs_epi32(channel(left, BlueShift), channel(right, BlueShift));
        // The sum is at most 4 * 255 = 1020 and never negative, so a logical shift is correct
        // here.
        y[r] =
            _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(red, blue), _mm_add_epi16(green, green)), 2);
        cr[r] = _mm_sub_epi16(red, green);
        cb[r] = _mm_sub_epi16(blue, green);
    }
    // Samples within -255 to 255 keep a cell's sum within 1020 either way, so the saturating packs
    // of the small form never clamp.
    pyramid<false>(y, plane0);
    pyramid<false>(cr, plane1);
    pyramid<false>(cb, plane2);
}

} // namespace

void rgbTransformSse2(const std::uint8_t* pixels, int stride, std::int16_t* plane0,
                      std::int16_t* plane1, std::int16_t* plane2) {
    rgbTransform<16, 0>(pixels, stride, plane0, plane1, plane2);
}

void rgbTransformSse2Swapped(const std::uint8_t* pixels, int stride, std::int16_t* plane0,
                             std::int16_t* plane1, std::int16_t* plane2) {
    rgbTransform<0, 16>(pixels, stride, plane0, plane1, plane2);
}

void planeTransformSse2(const std::int16_t* samples, std::int16_t* out, int stride) {
    __m128i row[8];
    for (int r = 0; r < 8; ++r)
        row[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + r * stride));
    // Plane samples may take any 16-bit value, so cell sums can overflow and the wrapping form is
    // needed to match the scalar kernel.
    pyramid<true>(row, out);
}

} // namespace vx::nazo::vx3::encoder
