#include "core/sys/text/Base64TextAvx2.h"

#include <immintrin.h>

namespace vx::sys::avx2 {

std::size_t encodeBase64Groups(const std::uint8_t* bytes, std::size_t count, char* out) {
    // Each 128-bit lane takes 12 bytes, four groups of three, and spreads each group (a, b, c)
    // into the 32-bit word b, a, c, b: its two 16-bit halves then hold the four 6-bit values at
    // fixed places, which two multiplies move to the bottom of their bytes.
    const __m256i spread = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10, 1, 0,
                                            2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    const __m256i firstAndThird = _mm256_set1_epi32(0x0FC0FC00);
    const __m256i firstAndThirdDown = _mm256_set1_epi32(0x04000040);
    const __m256i secondAndFourth = _mm256_set1_epi32(0x003F03F0);
    const __m256i secondAndFourthUp = _mm256_set1_epi32(0x01000010);
    // The characters are the values plus an offset per range: A-Z (0-25), a-z (26-51), 0-9
    // (52-61), "+" and "/". The range's number picks the offset from a table of 16.
    const __m256i offsets =
        _mm256_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                         '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0,
                         'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                         '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    const __m256i fiftyOne = _mm256_set1_epi8(51);
    const __m256i twentySix = _mm256_set1_epi8(26);
    const __m256i thirteen = _mm256_set1_epi8(13);

    std::size_t i = 0;
    for (; i + 28 <= count; i += 24, out += 32) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 12));
        const __m256i input = _mm256_shuffle_epi8(_mm256_set_m128i(high, low), spread);
        const __m256i values = _mm256_or_si256(
            _mm256_mulhi_epu16(_mm256_and_si256(input, firstAndThird), firstAndThirdDown),
            _mm256_mullo_epi16(_mm256_and_si256(input, secondAndFourth), secondAndFourthUp));
        // 52-63 become 1-12, the rest 0; then 0-25 become 13.
        __m256i range = _mm256_subs_epu8(values, fiftyOne);
        range = _mm256_or_si256(range,
                                _mm256_and_si256(_mm256_cmpgt_epi8(twentySix, values), thirteen));
        const __m256i characters = _mm256_add_epi8(values, _mm256_shuffle_epi8(offsets, range));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), characters);
    }
    return i;
}

} // namespace vx::sys::avx2
