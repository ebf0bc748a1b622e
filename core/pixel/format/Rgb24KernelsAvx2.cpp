#include "core/pixel/format/Rgb24KernelsAvx2.h"

#include "core/pixel/format/Avx2Access.h"
#include "core/pixel/format/ColourKernelsSse2.h"

#include <immintrin.h>

namespace vx::sys::pixel::avx2 {

namespace {

// Thirty-two 3-byte pixels as one vector of bytes per channel, pixel i in byte i.
struct ChannelBytes {
    __m256i b;
    __m256i g;
    __m256i r;
};

// The 96 bytes of the step as two blocks of 48, one per 128-bit half, so that nothing crosses
// the halves. In a block's three 16-byte parts, byte j of part k is channel (j + k) mod 3, so one
// byte shuffle, the same for all three parts, gathers each part's bytes of channel k (six of
// them) into bytes 0-5, of channel k + 2 into 6-10 and of channel k + 1 into 11-15. Each
// channel's three runs then lie in three different byte ranges of the parts: two blends join
// them, and a rotation puts them in pixel order.
ChannelBytes splitRgb24Step(const std::uint8_t* p) {
    // Parts 0, 1, 2 of the first block | of the second: five loads, each half taken by a blend.
    const __m256i at16 = load32(p + 16);
    const __m256i at32 = load32(p + 32);
    const __m256i at48 = load32(p + 48);
    const __m256i part0 = _mm256_blend_epi32(load32(p), at32, 0xF0);
    const __m256i part1 = _mm256_blend_epi32(at16, at48, 0xF0);
    const __m256i part2 = _mm256_blend_epi32(at32, load32(p + 64), 0xF0);
    const __m256i gather = _mm256_setr_epi8(0, 3, 6, 9, 12, 15, 2, 5, 8, 11, 14, 1, 4, 7, 10, 13, 0,
                                            3, 6, 9, 12, 15, 2, 5, 8, 11, 14, 1, 4, 7, 10, 13);
    const __m256i s0 = _mm256_shuffle_epi8(part0, gather);
    const __m256i s1 = _mm256_shuffle_epi8(part1, gather);
    const __m256i s2 = _mm256_shuffle_epi8(part2, gather);
    // Bytes 6-10 and bytes 11-15 of each half.
    const __m256i middle = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0,
                                            0, 0, 0, 0, 0, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0);
    const __m256i last = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, 0, 0,
                                          0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1);
    auto join = [&](__m256i first, __m256i second, __m256i third) {
        return _mm256_blendv_epi8(_mm256_blendv_epi8(first, second, middle), third, last);
    };
    // B: pixels 0-5, 6-10, 11-15 in order. G: 5-10, 11-15, 0-4. R: 10-15, 0-4, 5-9.
    const __m256i g = join(s1, s2, s0);
    const __m256i r = join(s2, s0, s1);
    return {join(s0, s1, s2), _mm256_alignr_epi8(g, g, 11), _mm256_alignr_epi8(r, r, 6)};
}

// Byte-wise shifts done as 16-bit shifts, the bits moved in from the neighbouring byte masked
// off. G << 3, which both stores take, is shifted once.
void store565(std::uint16_t* out, const ChannelBytes& c, __m256i greenUp3) {
    auto bytes = [](std::uint8_t value) { return _mm256_set1_epi8(static_cast<char>(value)); };
    // R's top five bits and G's top three | G's next three and B's top five.
    const __m256i high = _mm256_or_si256(_mm256_and_si256(c.r, bytes(0xF8)),
                                         _mm256_and_si256(_mm256_srli_epi16(c.g, 5), bytes(0x07)));
    const __m256i low = _mm256_or_si256(_mm256_and_si256(greenUp3, bytes(0xE0)),
                                        _mm256_and_si256(_mm256_srli_epi16(c.b, 3), bytes(0x1F)));
    const __m256i first = _mm256_unpacklo_epi8(low, high);  // pixels 0-7 | 16-23
    const __m256i second = _mm256_unpackhi_epi8(low, high); // pixels 8-15 | 24-31
    store32(out, _mm256_permute2x128_si256(first, second, 0x20));
    store32(out + 16, _mm256_permute2x128_si256(first, second, 0x31));
}

void store323(std::uint8_t* out, const ChannelBytes& c, __m256i greenUp3) {
    const __m256i red = _mm256_slli_epi16(_mm256_and_si256(c.r, _mm256_set1_epi8(0x07)), 5);
    const __m256i green = _mm256_and_si256(greenUp3, _mm256_set1_epi8(0x18));
    const __m256i blue = _mm256_and_si256(c.b, _mm256_set1_epi8(0x07));
    store32(out, _mm256_or_si256(_mm256_or_si256(red, green), blue));
}

// Pixels 0-15 and 16-31 of one channel as 16-bit values.
struct Widened {
    __m256i low;
    __m256i high;
};

Widened widen(__m256i bytes) {
    return {_mm256_cvtepu8_epi16(_mm256_castsi256_si128(bytes)),
            _mm256_cvtepu8_epi16(_mm256_extracti128_si256(bytes, 1))};
}

void storeRct16(const RctPlaneRows& planes, std::int32_t at, __m256i r, __m256i g, __m256i b) {
    const __m256i y =
        _mm256_srai_epi16(_mm256_add_epi16(_mm256_add_epi16(r, b), _mm256_add_epi16(g, g)), 2);
    store32(planes.luma + at, y);
    store32(planes.redDifference + at, _mm256_sub_epi16(r, g));
    store32(planes.blueDifference + at, _mm256_sub_epi16(b, g));
}

template <class Step>
std::int32_t rgb24Steps(const std::uint8_t* source, std::int32_t count, Step step) {
    std::int32_t i = 0;
    for (; count - i >= 32; i += 32)
        step(splitRgb24Step(source + 3 * i), i);
    return i;
}

} // namespace

void rgb24RowTo565And323(const std::uint8_t* source, std::uint16_t* out565, std::uint8_t* out323,
                         std::int32_t count) {
    auto storeBoth = [out565, out323](std::int32_t at, const ChannelBytes& c) {
        const __m256i greenUp3 = _mm256_slli_epi16(c.g, 3);
        store565(out565 + at, c, greenUp3);
        store323(out323 + at, c, greenUp3);
    };
    // Each step's split is issued before the stores of the step before, so that the stores find
    // their operands ready while the next split waits on its loads; in program order the split
    // waited behind the stores and filled the scheduler.
    std::int32_t done = 0;
    if (count >= 32) {
        ChannelBytes current = splitRgb24Step(source);
        for (; count - done >= 64; done += 32) {
            const ChannelBytes next = splitRgb24Step(source + 3 * (done + 32));
            storeBoth(done, current);
            current = next;
        }
        storeBoth(done, current);
        done += 32;
    }
    sse2::rgbRowTo565And323(source + 3 * done, 0, out565 + done, out323 + done, count - done);
}

void rgb24RowToRct(const std::uint8_t* source, const RctPlaneRows& planes, std::int32_t count) {
    const std::int32_t done =
        rgb24Steps(source, count, [&planes](const ChannelBytes& c, std::int32_t i) {
            const Widened r = widen(c.r), g = widen(c.g), b = widen(c.b);
            const std::int32_t at = planes.startColumn + i;
            storeRct16(planes, at, r.low, g.low, b.low);
            storeRct16(planes, at + 16, r.high, g.high, b.high);
        });
    sse2::rgb24RowToRct(
        source + 3 * done,
        {planes.luma, planes.redDifference, planes.blueDifference, planes.startColumn + done},
        count - done);
}

} // namespace vx::sys::pixel::avx2
