/*
 * Codes one tile as a fixed header and three prefix-coded streams: side information, then the AC
 * coefficients of the upper and of the lower eight blocks. The constructor builds the codebooks
 * once, setTile points the command at a tile's data, and the base class's write calls putOpcode
 * before putBody, which measures its offsets from the opcode. Each stream is written straight into
 * the sink's buffer and claimed by closeStream before the next begins. A coefficient without a
 * code or a lack of room makes putBody return false, and the block is abandoned.
 */
#include "core/encoder/CodedTileCommand.h"

#include "core/encoder/BitWriter.h"
#include "core/encoder/BlockSink.h"
#include "core/encoder/SymbolMapping.h"
#include "core/encoder/TileBuffers.h"

namespace vx::nazo::vx3::encoder {

namespace {

constexpr std::uint8_t codedTileOpcode = 1;
constexpr std::uint8_t codedTileTag = 40;
// One tag byte, four 16-bit fields and two 16-bit stream offsets: 1 + 8 + 4.
constexpr std::size_t headerBytesAfterOpcode = 13;
// Two codes of this length still fit one BitWriter::put.
constexpr unsigned maxPairedCodeLength = 28;

CodebookStyle styleOf(bool canonical) {
    return canonical ? CodebookStyle::Canonical : CodebookStyle::Tree;
}

// Appends v's code; false when v has none.
inline bool putSymbol(BitWriter& bits, const PrefixCodebook& book, int v) {
    if (!book.contains(v))
        return false;
    const PrefixCode& code = book[v];
    bits.put(code.value, code.length);
    return true;
}

void storeU16(std::uint8_t* at, std::size_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

} // namespace

CodedTileCommand::CodedTileCommand(const CodeTableSet& tables, bool acCanonical,
                                   bool countAndDcCanonical) {
    const SignedSymbolMapping signedMapping;
    const UnsignedSymbolMapping unsignedMapping;
    countBook_ =
        makeCodebook(tables[SlotsAndCounts], unsignedMapping, styleOf(countAndDcCanonical));
    dcBook_ = makeCodebook(tables[DcDifference], signedMapping, styleOf(countAndDcCanonical));
    for (int k = 0; k < 3; ++k)
        acBook_[k] = makeCodebook(tables[Plane0Ac + k], signedMapping, styleOf(acCanonical));
}

// Keeps the pointers without copying, so the arrays must stay valid until the block has been
// written; counts holds three entries for each of the 16 blocks.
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
    // x 3 and y 2 give 0x00020003; write passes the key to the sink's end once the body is
    // complete.
    storeKey = static_cast<std::uint32_t>(y_) << 16 | x_;
    // storeU16 fills in the offsets through a raw pointer, past the sink's own bounds checks, so
    // their room is settled here.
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
    // With 10 bytes of side stream the upper half starts at 1 + 13 + 10 = 24, counted from the
    // opcode.
    storeU16(offsets, static_cast<std::size_t>(out.position() - opcodeAt_));
    BitWriter upper(out.position(), out.room());
    if (!putCoefficientStream(upper, 0) || !closeStream(upper))
        return false;
    storeU16(offsets + 2, static_cast<std::size_t>(out.position() - opcodeAt_));
    BitWriter lower(out.position(), out.room());
    return putCoefficientStream(lower, blocksPerTile / 2) && closeStream(lower);
}

bool CodedTileCommand::putSideStream(BitWriter& bits) const {
    for (int b = 0; b < blocksPerTile; ++b) {
        if (!putSymbol(bits, countBook_, tableSlots_[b]))
            return false;
    }
    // The chroma planes send the position of their last non-zero coefficient, luma its count.
    for (int b = 0; b < blocksPerTile; ++b) {
        // The counts are of trailing zeros: 60 goes out as 3 for planes 2 and 1 and as 60 for
        // plane 0.
        const std::uint8_t* count = counts_ + 3 * b;
        if (!putSymbol(bits, countBook_, 63 - count[2]) ||
            !putSymbol(bits, countBook_, 63 - count[1]) || !putSymbol(bits, countBook_, count[0]))
            return false;
    }
    // Each DC is predicted by the same plane's DC of the previous block, across both halves.
    std::int16_t previous[3] = {0, 0, 0};
    for (int b = 0; b < blocksPerTile; ++b) {
        for (int k : {2, 1, 0}) {
            const std::int16_t dc =
                coefficients_[b * coefficientsPerBlock + k * coefficientsPerPlane];
            // DCs of 5, 7 and 7 in successive blocks send 5, 2 and 0.
            const auto difference = static_cast<std::int16_t>(dc - previous[k]);
            previous[k] = dc;
            if (!putSymbol(bits, dcBook_, difference))
                return false;
        }
    }
    for (int i = 0; i < blocksPerTile; ++i)
        putSymbol(bits, dcBook_, 0);
    return true;
}

bool CodedTileCommand::putCoefficientStream(BitWriter& stream, int firstBlock) const {
    // The writer and the tables live in locals here: stores through the writer's byte pointer
    // would otherwise force every member to be reloaded for each symbol.
    BitWriter bits = stream;
    const std::int16_t* const coefficients = coefficients_;
    const std::uint8_t* const counts = counts_;
    const PrefixCode* base[3];
    int baseIndex[3];
    unsigned size[3];
    bool pairable = true;
    for (int k = 0; k < 3; ++k) {
        pairable = pairable && acBook_[k].maxLength() <= maxPairedCodeLength;
        base[k] = acBook_[k].base();
        baseIndex[k] = acBook_[k].baseIndex();
        size[k] = static_cast<unsigned>(acBook_[k].size());
    }
    for (int b = firstBlock; b < firstBlock + blocksPerTile / 2; ++b) {
        for (int k : {2, 1, 0}) {
            const std::int16_t* plane =
                coefficients + b * coefficientsPerBlock + k * coefficientsPerPlane;
            const PrefixCode* const codes = base[k];
            // Position 0 is the DC, already in the side stream. A count of 60 gives last 3, so
            // positions 1 to 3 are sent; a count of 63 gives 0 and sends nothing.
            const int last = 63 - counts[3 * b + k];
            int p = 1;
            // Two codes per store halve the chain of dependent shifts through the writer; the
            // built-in AC codes are at most 20 bits long.
            for (; pairable && p < last; p += 2) {
                const int first = plane[p], second = plane[p + 1];
                // codes points at symbol 0 and is indexed with negative values too. The unsigned
                // comparison catches both ends at once, since a sum below zero becomes a huge
                // number.
                if (static_cast<unsigned>(first + baseIndex[k]) >= size[k] ||
                    static_cast<unsigned>(second + baseIndex[k]) >= size[k])
                    return false;
                const PrefixCode& a = codes[first];
                const PrefixCode& c = codes[second];
                bits.put(a.value | static_cast<std::uint64_t>(c.value) << a.length,
                         a.length + c.length);
            }
            for (; p <= last; ++p) {
                const int v = plane[p];
                if (static_cast<unsigned>(v + baseIndex[k]) >= size[k])
                    return false;
                bits.put(codes[v].value, codes[v].length);
            }
        }
    }
    // Hands the pending bits and the position back for closeStream. The early returns skip this
    // because the caller then gives up the block without closing the stream.
    stream = bits;
    return true;
}

bool CodedTileCommand::closeStream(BitWriter& bits) {
    // finish comes before the overflow test because storing the last bits can itself overflow;
    // only a stream that fitted has a length the sink may skip.
    const std::size_t length = bits.finish();
    if (bits.overflowed())
        return false;
    sink().skip(length);
    return true;
}

} // namespace vx::nazo::vx3::encoder
