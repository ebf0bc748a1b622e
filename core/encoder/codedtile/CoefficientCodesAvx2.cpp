// Built with the AVX2 group enabled; reached only when the processor has it. The group's shifts
// by a register (SHLX, SHRX) take any register for the count, so joining codes needs no moves
// into CL, which the plain build spends a third of this loop's instructions on.
#include "core/encoder/codedtile/VectorKernels.h"

#include <immintrin.h>

#include <cstring>
#include <initializer_list>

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

// A plane whose values 1 to 63 are all small: each code pair comes from the pair table, indexed
// at plane position i by value i and value i + 1 (v holds the plane's four vectors, v[4] is
// scratch), so a load gives two codes where the plain loop takes two loads per code.
void putSmallPlane(Avx2Bits& bits, const PairedCodebook& book, const std::int16_t* plane,
                   __m256i (&v)[5], int last) {
    alignas(32) std::uint16_t pairAt[64];
    const __m256i mask = _mm256_set1_epi16(smallSymbolMask);
    v[4] = _mm256_setzero_si256();
    for (int g = 0; g < 4; ++g) {
        // Values 16 g + 1 to 16 g + 16: the lanes shifted down by one, across the halves.
        const __m256i upper = _mm256_permute2x128_si256(v[g], v[g + 1], 0x21);
        const __m256i following = _mm256_alignr_epi8(upper, v[g], 2);
        const __m256i first = _mm256_slli_epi16(_mm256_and_si256(v[g], mask), smallSymbolBits);
        _mm256_store_si256(reinterpret_cast<__m256i*>(pairAt + 16 * g),
                           _mm256_or_si256(first, _mm256_and_si256(following, mask)));
    }
    const std::uint64_t* const pairValues = book.pairValues;
    const std::uint8_t* const pairLengths = book.pairLengths;
    constexpr unsigned maxPutLength = 56;
    int p = 1;
    // Eight codes per store where they fit, which the short codes of small values mostly do.
    for (; p + 7 <= last; p += 8) {
        const unsigned a = pairAt[p], b = pairAt[p + 2], c = pairAt[p + 4], d = pairAt[p + 6];
        const unsigned aLength = pairLengths[a], bLength = pairLengths[b];
        const unsigned cLength = pairLengths[c], dLength = pairLengths[d];
        const unsigned lowLength = aLength + bLength, highLength = cLength + dLength;
        if (lowLength + highLength <= maxPutLength) {
            const std::uint64_t low = pairValues[a] | pairValues[b] << aLength;
            const std::uint64_t high = pairValues[c] | pairValues[d] << cLength;
            bits.put(low | high << lowLength, lowLength + highLength);
            continue;
        }
        for (const unsigned pair : {a, b, c, d})
            bits.put(pairValues[pair], pairLengths[pair]);
    }
    for (; p + 3 <= last; p += 4) {
        const unsigned low = pairAt[p], high = pairAt[p + 2];
        const unsigned lowLength = pairLengths[low], highLength = pairLengths[high];
        if (lowLength + highLength <= maxPutLength) {
            bits.put(pairValues[low] | pairValues[high] << lowLength, lowLength + highLength);
        } else {
            bits.put(pairValues[low], lowLength);
            bits.put(pairValues[high], highLength);
        }
    }
    for (; p < last; p += 2)
        bits.put(pairValues[pairAt[p]], pairLengths[pairAt[p]]);
    if (p == last)
        bits.put(book.values[plane[p]], book.lengths[plane[p]]);
}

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
    const __m256i belowSmall = _mm256_set1_epi16(-smallSymbolLimit);
    const __m256i aboveSmall = _mm256_set1_epi16(smallSymbolLimit - 1);
    const __m256i notDc =
        _mm256_setr_epi16(0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    __m256i v[5];
    __m256i outside = _mm256_setzero_si256();
    __m256i large = _mm256_setzero_si256();
    for (int g = 0; g < 4; ++g) {
        v[g] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(plane + 16 * g));
        __m256i out = _mm256_or_si256(_mm256_cmpgt_epi16(lowestVector, v[g]),
                                      _mm256_cmpgt_epi16(v[g], highestVector));
        __m256i big = _mm256_or_si256(_mm256_cmpgt_epi16(belowSmall, v[g]),
                                      _mm256_cmpgt_epi16(v[g], aboveSmall));
        if (g == 0) {
            out = _mm256_and_si256(out, notDc);
            big = _mm256_and_si256(big, notDc);
        }
        outside = _mm256_or_si256(outside, out);
        large = _mm256_or_si256(large, big);
    }
    if (!_mm256_testz_si256(outside, outside))
        return false;
    if (book.pairValues != nullptr && _mm256_testz_si256(large, large)) {
        putSmallPlane(bits, book, plane, v, last);
        return true;
    }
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
