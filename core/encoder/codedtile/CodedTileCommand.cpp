#include "core/encoder/codedtile/CodedTileCommand.h"

#include "core/encoder/blocks/BlockSink.h"
#include "core/encoder/codedtile/BitWriter.h"
#include "core/encoder/codedtile/TileBuffers.h"
#include "core/encoder/codedtile/VectorKernels.h"
#include "core/encoder/tables/SymbolMapping.h"
#include "core/sys/cpu/CpuFeatures.h"

#include <emmintrin.h>

#include <algorithm>

namespace vx::nazo::vx3::encoder {

namespace {

constexpr std::uint8_t codedTileOpcode = 1;
constexpr std::uint8_t codedTileTag = 40;
constexpr std::size_t headerBytesAfterOpcode = 13;
// Two codes of this length still fit one BitWriter::put.
constexpr unsigned maxPairedCodeLength = 28;
// The most one BitWriter::put takes.
constexpr unsigned maxPutLength = 56;

CodebookStyle styleOf(bool canonical) {
    return canonical ? CodebookStyle::Canonical : CodebookStyle::Tree;
}

void storeU16(std::uint8_t* at, std::size_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

// Whether every value of plane[1] to plane[last] has a code in `book`. Eight values are tested
// at a time; the last group is moved back inside the plane, so values past `last` (zero, for
// planes the quantiser made) may be tested too, which can only send the plane to the checked
// path.
bool allCoded(const std::int16_t* plane, int last, std::int16_t lowestCoded,
              std::int16_t highestCoded) {
    const __m128i lowest = _mm_set1_epi16(lowestCoded);
    const __m128i highest = _mm_set1_epi16(highestCoded);
    __m128i outside = _mm_setzero_si128();
    for (int p = 1; p <= last; p += 8) {
        const __m128i values =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(plane + std::min(p, 56)));
        outside = _mm_or_si128(outside, _mm_or_si128(_mm_cmplt_epi16(values, lowest),
                                                     _mm_cmpgt_epi16(values, highest)));
    }
    return _mm_movemask_epi8(outside) == 0;
}

// Writes the codes of plane[p] to plane[last] one at a time; false when a value has no code.
template <bool checked>
inline bool putCodes(BitWriter& bits, const PrefixCodebook& book, const std::int16_t* plane, int p,
                     int last) {
    const PrefixCode* const codes = book.base();
    for (; p <= last; ++p) {
        const int v = plane[p];
        if (checked && !book.contains(v))
            return false;
        bits.put(codes[v].value, codes[v].length);
    }
    return true;
}

// Writes the codes of plane[1] up to an even count before plane[last], four per store where they
// fit (short codes, the common case) and two otherwise: the writer's chain of dependent shifts
// is what bounds this loop, and joining the codes runs beside it. Returns the first position
// left, or -1 when a value has no code. `values` and `lengths` hold the codes of `book`.
template <bool checked>
inline int putPairedCodes(BitWriter& bits, const std::uint32_t* values, const std::uint8_t* lengths,
                          const PrefixCodebook& book, const std::int16_t* plane, int last) {
    const int baseIndex = book.baseIndex();
    const auto size = static_cast<unsigned>(book.size());
    auto outside = [&](int v) { return checked && static_cast<unsigned>(v + baseIndex) >= size; };
    int p = 1;
    for (; p + 3 <= last; p += 4) {
        const int v0 = plane[p], v1 = plane[p + 1], v2 = plane[p + 2], v3 = plane[p + 3];
        if (outside(v0) || outside(v1) || outside(v2) || outside(v3))
            return -1;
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
        if (outside(first) || outside(second))
            return -1;
        bits.put(values[first] | static_cast<std::uint64_t>(values[second]) << lengths[first],
                 lengths[first] + lengths[second]);
    }
    return p;
}

} // namespace

CodedTileCommand::CodedTileCommand(const CodeTableSet& tables, bool acCanonical,
                                   bool countAndDcCanonical) {
    const SignedSymbolMapping signedMapping;
    const UnsignedSymbolMapping unsignedMapping;
    countBook_ =
        makeCodebook(tables[SlotsAndCounts], unsignedMapping, styleOf(countAndDcCanonical));
    dcBook_ = makeCodebook(tables[DcDifference], signedMapping, styleOf(countAndDcCanonical));
    for (int k = 0; k < 3; ++k) {
        acBook_[k] = makeCodebook(tables[Plane0Ac + k], signedMapping, styleOf(acCanonical));
        acLowest_[k] = static_cast<std::int16_t>(std::max(acBook_[k].lowest(), -32768));
        acHighest_[k] = static_cast<std::int16_t>(std::min(acBook_[k].highest(), 32767));
    }
    bool pairable = true;
    for (const PrefixCodebook& book : acBook_)
        pairable = pairable && book.maxLength() <= maxPairedCodeLength;
    for (int k = 0; pairable && k < 3; ++k) {
        for (int v = acBook_[k].lowest(); v <= acBook_[k].highest(); ++v) {
            acValues_[k].push_back(acBook_[k][v].value);
            acLengths_[k].push_back(acBook_[k][v].length);
        }
        if (acBook_[k].lowest() > -smallSymbolLimit || acBook_[k].highest() < smallSymbolLimit - 1)
            continue;
        acPairValues_[k].resize(smallPairCount);
        acPairLengths_[k].resize(smallPairCount);
        for (int a = -smallSymbolLimit; a < smallSymbolLimit; ++a) {
            for (int b = -smallSymbolLimit; b < smallSymbolLimit; ++b) {
                const std::size_t at = static_cast<std::size_t>(
                    (a & smallSymbolMask) << smallSymbolBits | (b & smallSymbolMask));
                acPairValues_[k][at] =
                    acBook_[k][a].value | static_cast<std::uint64_t>(acBook_[k][b].value)
                                              << acBook_[k][a].length;
                acPairLengths_[k][at] =
                    static_cast<std::uint8_t>(acBook_[k][a].length + acBook_[k][b].length);
            }
        }
    }
}

void CodedTileCommand::setTile(std::uint16_t x, std::uint16_t y, const std::uint8_t* counts,
                               const std::uint8_t* tableSlots, const std::int16_t* coefficients) {
    x_ = x;
    y_ = y;
    counts_ = counts;
    tableSlots_ = tableSlots;
    coefficients_ = coefficients;
    dirty = true;
}

void CodedTileCommand::putOpcode() {
    opcodeAt_ = sink().position();
    sink().putU8(codedTileOpcode);
}

bool CodedTileCommand::putBody() {
    BlockSink& out = sink();
    storeKey = static_cast<std::uint32_t>(y_) << 16 | x_;
    if (out.room() < headerBytesAfterOpcode)
        return false;
    out.putU8(codedTileTag);
    out.putU16(x_);
    out.putU16(y_);
    out.putU16(0);
    out.putU16(0);
    std::uint8_t* offsets = out.position();
    out.skip(4);

    BitWriter side(out.position(), out.room());
    if (!putSideStream(side) || !closeStream(side))
        return false;
    storeU16(offsets, static_cast<std::size_t>(out.position() - opcodeAt_));
    BitWriter upper(out.position(), out.room());
    if (!putCoefficientStream(upper, 0) || !closeStream(upper))
        return false;
    storeU16(offsets + 2, static_cast<std::size_t>(out.position() - opcodeAt_));
    BitWriter lower(out.position(), out.room());
    return putCoefficientStream(lower, blocksPerTile / 2) && closeStream(lower);
}

bool CodedTileCommand::putSideStream(BitWriter& stream) const {
    // All 128 codes are looked up first, then written four per store where they fit (see
    // putPairedCodes).
    constexpr int symbols = 8 * blocksPerTile;
    std::uint32_t values[symbols];
    std::uint8_t lengths[symbols];
    int n = 0;
    auto add = [&](const PrefixCodebook& book, int v) {
        if (!book.contains(v))
            return false;
        values[n] = book[v].value;
        lengths[n++] = book[v].length;
        return true;
    };
    for (int b = 0; b < blocksPerTile; ++b) {
        if (!add(countBook_, tableSlots_[b]))
            return false;
    }
    // The chroma planes send the position of their last non-zero coefficient, luma its count.
    for (int b = 0; b < blocksPerTile; ++b) {
        const std::uint8_t* count = counts_ + 3 * b;
        if (!add(countBook_, 63 - count[2]) || !add(countBook_, 63 - count[1]) ||
            !add(countBook_, count[0]))
            return false;
    }
    // Each DC is predicted by the same plane's DC of the previous block, across both halves.
    std::int16_t previous[3] = {0, 0, 0};
    for (int b = 0; b < blocksPerTile; ++b) {
        for (int k : {2, 1, 0}) {
            const std::int16_t dc =
                coefficients_[b * coefficientsPerBlock + k * coefficientsPerPlane];
            const auto difference = static_cast<std::int16_t>(dc - previous[k]);
            previous[k] = dc;
            if (!add(dcBook_, difference))
                return false;
        }
    }
    for (int i = 0; i < blocksPerTile; ++i) {
        if (!add(dcBook_, 0))
            return false;
    }

    BitWriter bits = stream;
    int i = 0;
    if (countBook_.maxLength() <= maxPairedCodeLength &&
        dcBook_.maxLength() <= maxPairedCodeLength) {
        for (; i + 3 < symbols; i += 4) {
            const std::uint64_t low = values[i] | static_cast<std::uint64_t>(values[i + 1])
                                                      << lengths[i];
            const std::uint64_t high = values[i + 2] | static_cast<std::uint64_t>(values[i + 3])
                                                           << lengths[i + 2];
            const unsigned lowLength = lengths[i] + lengths[i + 1];
            const unsigned highLength = lengths[i + 2] + lengths[i + 3];
            if (lowLength + highLength <= maxPutLength) {
                bits.put(low | high << lowLength, lowLength + highLength);
            } else {
                bits.put(low, lowLength);
                bits.put(high, highLength);
            }
        }
    }
    for (; i < symbols; ++i)
        bits.put(values[i], lengths[i]);
    stream = bits;
    return true;
}

bool CodedTileCommand::putCoefficientStream(BitWriter& stream, int firstBlock) const {
    static_assert(coefficientsPerPlane == 64 && coefficientsPerBlock == 192 &&
                  blocksPerTile / 2 == 8);
    // The writer and the tables live in locals here: stores through the writer's byte pointer
    // would otherwise force every member to be reloaded for each symbol.
    BitWriter bits = stream;
    const std::int16_t* const coefficients = coefficients_;
    const std::uint8_t* const counts = counts_;
    // With the AVX2 group, the kernel writes as many planes as it can in one call (all of them,
    // but for a nearly full buffer or a value without a code); the rest are written here.
    PairedCodebook books[3] = {};
    for (int k = 0; k < 3 && !acValues_[k].empty(); ++k)
        books[k] = {acValues_[k].data() + acBook_[k].baseIndex(),
                    acLengths_[k].data() + acBook_[k].baseIndex(),
                    acLowest_[k],
                    acHighest_[k],
                    acPairValues_[k].empty() ? nullptr : acPairValues_[k].data(),
                    acPairLengths_[k].empty() ? nullptr : acPairLengths_[k].data()};
    int done = 0;
    if (!acValues_[0].empty() && sys::cpuHasAvx2.load(std::memory_order_relaxed) != 0) {
        BitStreamState state = bits.state();
        done = putPlanesAvx2(state, bits.room(), books, coefficients, counts, firstBlock);
        bits.resume(state);
    }
    for (; done < 3 * (blocksPerTile / 2); ++done) {
        const int b = firstBlock + done / 3;
        const int k = 2 - done % 3;
        const std::int16_t* plane =
            coefficients + b * coefficientsPerBlock + k * coefficientsPerPlane;
        const int last = 63 - counts[3 * b + k];
        if (acValues_[k].empty()) {
            if (!putCodes<true>(bits, acBook_[k], plane, 1, last))
                return false;
            continue;
        }
        // A plane whose values all have codes (every plane, with the built-in tables) is
        // written without a test per value.
        const std::uint32_t* const values = books[k].values;
        const std::uint8_t* const lengths = books[k].lengths;
        const int p = allCoded(plane, last, acLowest_[k], acHighest_[k])
                          ? putPairedCodes<false>(bits, values, lengths, acBook_[k], plane, last)
                          : putPairedCodes<true>(bits, values, lengths, acBook_[k], plane, last);
        if (p < 0 || !putCodes<true>(bits, acBook_[k], plane, p, last))
            return false;
    }
    stream = bits;
    return true;
}

bool CodedTileCommand::closeStream(BitWriter& bits) {
    const std::size_t length = bits.finish();
    if (bits.overflowed())
        return false;
    sink().skip(length);
    return true;
}

} // namespace vx::nazo::vx3::encoder
