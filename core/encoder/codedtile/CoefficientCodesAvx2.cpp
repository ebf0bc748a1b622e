// Built with the AVX2 group enabled; reached only when the processor has it. The group's shifts
// by a register (SHLX, SHRX) take any register for the count, so joining codes needs no moves
// into CL, which the plain build spends a third of this loop's instructions on.
#include "core/encoder/codedtile/VectorKernels.h"

#include <immintrin.h>

#include <cstring>

namespace vx::nazo::vx3::encoder {

namespace {

struct Avx2Bits {
    std::uint8_t* next;
    std::uint64_t accumulator;
    unsigned pending;

    void put(std::uint64_t value, unsigned length) {
        accumulator |= value << pending;
        pending += length;
        std::memcpy(next, &accumulator, sizeof accumulator); // little-endian, as the stream
        next += pending >> 3;
        accumulator >>= pending & ~7u;
        pending &= 7;
    }
};

// One plane as putPlanesAvx2 describes it; false, having written nothing, when a value of
// plane[1] to plane[63] has no code.
bool putPlane(Avx2Bits& bits, const PairedCodebook& book, const std::int16_t* plane, int last) {
    const std::uint32_t* const values = book.values;
    const std::uint8_t* const lengths = book.lengths;
    constexpr unsigned maxPutLength = 56;
    // The whole plane but its DC is tested in four steps: cheaper than a test as far as `last`,
    // and the values past it are zero (a plane that has others only takes the checked path).
    const __m256i lowestVector = _mm256_set1_epi16(book.lowest);
    const __m256i highestVector = _mm256_set1_epi16(book.highest);
    __m256i outside = _mm256_setzero_si256();
    for (int g = 0; g < 4; ++g) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(plane + 16 * g));
        outside = _mm256_or_si256(outside, _mm256_or_si256(_mm256_cmpgt_epi16(lowestVector, v),
                                                           _mm256_cmpgt_epi16(v, highestVector)));
        if (g == 0)
            outside = _mm256_and_si256(outside, _mm256_setr_epi16(0, -1, -1, -1, -1, -1, -1, -1, -1,
                                                                  -1, -1, -1, -1, -1, -1, -1));
    }
    if (!_mm256_testz_si256(outside, outside))
        return false;
    int p = 1;
    for (; p + 3 <= last; p += 4) {
        const int v0 = plane[p], v1 = plane[p + 1], v2 = plane[p + 2], v3 = plane[p + 3];
        const unsigned l0 = lengths[v0], l2 = lengths[v2];
        const std::uint64_t low = values[v0] | static_cast<std::uint64_t>(values[v1]) << l0;
        const std::uint64_t high = values[v2] | static_cast<std::uint64_t>(values[v3]) << l2;
        const unsigned lowLength = l0 + lengths[v1];
        const unsigned highLength = l2 + lengths[v3];
        if (lowLength + highLength <= maxPutLength) {
            bits.put(low | high << lowLength, lowLength + highLength);
        } else {
            bits.put(low, lowLength);
            bits.put(high, highLength);
        }
    }
    for (; p < last; p += 2) {
        const int first = plane[p], second = plane[p + 1];
        bits.put(values[first] | static_cast<std::uint64_t>(values[second]) << lengths[first],
                 lengths[first] + lengths[second]);
    }
    if (p == last)
        bits.put(values[plane[p]], lengths[plane[p]]);
    return true;
}

} // namespace

int putPlanesAvx2(BitStreamState& state, std::size_t room, const PairedCodebook (&books)[3],
                  const std::int16_t* coefficients, const std::uint8_t* counts, int firstBlock) {
    constexpr int blocks = 8;
    constexpr int perPlane = 64;
    constexpr int perBlock = 3 * perPlane;
    Avx2Bits bits{state.next, state.accumulator, state.pending};
    const std::uint8_t* const start = bits.next;
    int done = 0;
    for (; done < 3 * blocks; ++done) {
        const int b = firstBlock + done / 3;
        const int k = 2 - done % 3;
        if (room - static_cast<std::size_t>(bits.next - start) < pairedPlaneRoom ||
            !putPlane(bits, books[k], coefficients + b * perBlock + k * perPlane,
                      63 - counts[3 * b + k]))
            break;
    }
    state.next = bits.next;
    state.accumulator = bits.accumulator;
    state.pending = bits.pending;
    return done;
}

} // namespace vx::nazo::vx3::encoder
