/*
 * Checks the blocks of a stream one at a time and records what they carry. parseBlock() verifies
 * the framing and takes a store block apart; apply() then switches on the opcode, reads the fields
 * in wire order and keeps the result in the decoder's public members, while a store block's inner
 * block goes through apply() again. Coded tiles depend on earlier blocks: tables() needs all five
 * code table kinds, and the tile's first table slot must be filled. The tile decoder built from
 * the tables is cached until another code table arrives.
 */
#include "tools/streamdecode/BlockStreamDecoder.h"

#include <string>

namespace vx::nazo::vx3::encoder::test {

namespace {

// A little-endian cursor over a block. It keeps a reference, so the vector must outlive it, and it
// throws before reading past the end.
class Reader {
public:
    Reader(const std::vector<std::uint8_t>& bytes, std::size_t at) : bytes_(bytes), at_(at) {}
    std::uint32_t take(int width) {
        if (at_ + width > bytes_.size())
            throw DecodeError("body ends inside a field");
        std::uint32_t value = 0;
        // The first byte is the lowest: 0x34, 0x12 read as 0x1234.
        for (int i = 0; i < width; ++i)
            value |= std::uint32_t{bytes_[at_ + i]} << (8 * i);
        at_ += width;
        return value;
    }
    std::uint8_t u8() { return static_cast<std::uint8_t>(take(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(take(2)); }
    std::uint32_t u32() { return take(4); }
    // Unsigned, so at_ must never start beyond the end; parseBlock's size checks ensure that for
    // the offsets used here.
    std::size_t left() const { return bytes_.size() - at_; }
    void expectEnd() const {
        if (left() != 0)
            throw DecodeError(std::to_string(left()) + " bytes after the body");
    }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t at_;
};

int bytesPerPixel(std::uint8_t format) {
    static const int sizes[] = {2, 4, 3, 4};
    // The format comes from the wire, so it is checked before it indexes the table.
    if (format > 3)
        throw DecodeError("unknown DMA format");
    return sizes[format];
}

} // namespace

StreamBlock parseBlock(const std::vector<std::uint8_t>& bytes) {
    // The smallest block is a two-byte length and an opcode with no body.
    if (bytes.size() < 3 || bytes.size() > 3940)
        throw DecodeError("block of " + std::to_string(bytes.size()) + " bytes");
    // The length counts the opcode and body but not its own two bytes: a 3-byte block carries 1.
    if (static_cast<std::size_t>(bytes[0] | bytes[1] << 8) + 2 != bytes.size())
        throw DecodeError("length field does not match the block");
    StreamBlock block;
    block.opcode = bytes[2];
    block.body.assign(bytes.begin() + 3, bytes.end());
    // Sub-code 0x00 makes this a store block: the sub-code is byte 3, the address bytes 4 to 7,
    // and the inner block starts at byte 8.
    if (block.opcode == 0x80 && !block.body.empty() && block.body[0] == 0x00) {
        Reader in(bytes, 4);
        block.storeAddress = in.u32();
        const std::size_t innerAt = 8;
        // Cannot wrap below zero, because u32() has already thrown if the block ends before byte
        // 8.
        block.storedBytes = bytes.size() - innerAt;
        if (block.storedBytes % 4 != 0)
            throw DecodeError("stored block not padded to a multiple of 4");
        const std::size_t innerLength = Reader(bytes, innerAt).u16();
        if (innerLength + 2 != block.storedBytes)
            throw DecodeError("inner length does not cover the stored bytes");
        // Still with its padding, which the inner length includes; apply() finds the real end by
        // trial.
        block.inner.assign(bytes.begin() + innerAt, bytes.end());
    }
    return block;
}

void BlockStreamDecoder::apply(const std::vector<std::uint8_t>& bytes) {
    const StreamBlock block = parseBlock(bytes);
    // Starts at the body, after the length and the opcode.
    Reader in(bytes, 3);
    switch (block.opcode) {
    case 0x00:
        ++nullBlocks;
        return;
    case 0x01: {
        tiles.push_back(tileDecoder()->decodeBlock(bytes));
        // Slots are filled by opcode 0x0A, so the selection must come before a tile that names it.
        if (slots.count(tiles.back().tableSlots[0]) == 0)
            throw DecodeError("coded tile uses an empty table slot");
        return;
    }
    case 0x02: {
        if (in.u8() != 0)
            throw DecodeError("tile command byte 1 not 0");
        DecodedTileCommand command;
        command.x = in.u16();
        command.y = in.u16();
        if (in.u16() != command.x || in.u16() != command.y)
            throw DecodeError("tile command position differs in its copy");
        command.width = in.u16();
        command.height = in.u16();
        in.expectEnd();
        tileCommands.push_back(command);
        return;
    }
    case 0x03: {
        DecodedRawRect rect;
        rect.format = in.u8();
        rect.x = in.u16();
        rect.y = in.u16();
        rect.width = in.u16();
        rect.height = in.u16();
        // Widened first, since two 16-bit sides multiplied as int could overflow. A 100 x 10
        // rectangle of format 2 needs 100 * 10 * 3 = 3000 bytes.
        const std::size_t size = std::size_t{rect.width} * rect.height * bytesPerPixel(rect.format);
        if (in.left() != size)
            throw DecodeError("raw rectangle holds the wrong number of bytes");
        rect.pixels.assign(bytes.end() - static_cast<std::ptrdiff_t>(size), bytes.end());
        rawRects.push_back(std::move(rect));
        return;
    }
    case 0x04: {
        if (in.u8() != 0)
            throw DecodeError("pages byte not 0");
        const std::uint32_t draw = in.u32();
        pages.push_back({draw, in.u32()});
        in.expectEnd();
        return;
    }
    case 0x05: {
        if (in.u8() != 0)
            throw DecodeError("present byte not 0");
        const std::uint32_t display = in.u32();
        const std::uint32_t flag = in.u8();
        presents.push_back({display, flag, in.u8()});
        in.expectEnd();
        return;
    }
    case 0x08: {
        const std::uint8_t major = in.u8();
        version = std::array<std::uint8_t, 2>{major, in.u8()};
        if (in.u8() != 0)
            throw DecodeError("version byte 2 not 0");
        in.expectEnd();
        return;
    }
    case 0x09: {
        const int kind = in.u8();
        const int n = in.u8();
        // tables() looks up kinds 0 to 4 only. Entry i of the counts that follow is the number of
        // codes of i + 1 bits.
        if (kind > 4 || n > 24 || in.u8() != 0)
            throw DecodeError("code table header");
        std::vector<std::uint16_t> counts;
        for (int i = 0; i < n; ++i)
            counts.push_back(in.u16());
        in.expectEnd();
        codeCounts[kind] = counts;
        canonicalKinds[kind] = false;
        // The cached decoder was built from the old counts. Whoever still holds its shared_ptr
        // goes on decoding with those.
        tileDecoder_.reset();
        return;
    }
    case 0x0A: {
        const std::uint8_t slot = in.u8();
        if (in.u16() != 2 || in.u16() != 1 || in.u16() != 0)
            throw DecodeError("table selection planes not 2, 1, 0");
        std::array<std::array<std::uint16_t, 12>, 3> steps{};
        // The values come interleaved, plane 2 first, and are stored by plane: the fifth one read
        // is steps[1][1].
        for (int i = 0; i < 12; ++i) {
            for (int k = 2; k >= 0; --k)
                steps[k][i] = in.u16();
        }
        if (in.u16() != 0)
            throw DecodeError("table selection flags not 0");
        in.expectEnd();
        slots[slot] = steps;
        return;
    }
    case 0x0B: {
        DecodedConfiguration c[2];
        std::array<std::uint8_t, 4> constants{};
        for (auto& constant : constants)
            constant = in.u8();
        if (in.u8() != 0)
            throw DecodeError("configuration byte 4 not 0");
        // Two descriptions of 8 bytes each follow the first 5 bytes, which puts the closing zeros
        // at 21 and 22.
        for (auto& surface : c) {
            surface.constants = constants;
            surface.format = in.u8();
            surface.mode = in.u8();
            surface.width = in.u16();
            surface.height = in.u16();
            surface.stride = in.u16();
        }
        if (in.u8() != 0 || in.u8() != 0)
            throw DecodeError("configuration bytes 21, 22 not 0");
        in.expectEnd();
        if (c[0].format != c[1].format || c[0].mode != c[1].mode || c[0].width != c[1].width ||
            c[0].height != c[1].height || c[0].stride != c[1].stride)
            throw DecodeError("the two surface descriptions differ");
        // Set only after all checks, so a refused block leaves the earlier configuration in force.
        configuration = c[0];
        return;
    }
    case 0x0C: {
        if (in.u8() != 0)
            throw DecodeError("mask byte not 0");
        mask = in.u16();
        in.expectEnd();
        return;
    }
    case 0x0D: {
        const int kind = in.u8();
        if (kind > 4)
            throw DecodeError("canonical table kind");
        std::uint32_t limits[24], offsets[24];
        for (auto& limit : limits)
            limit = in.u32();
        for (auto& offset : offsets)
            offset = in.u32();
        in.expectEnd();
        // Back to counts: at each length the codes run from offset + sum to limit.
        std::vector<std::uint16_t> counts;
        std::uint32_t sum = 0;
        for (int i = 0; i < 24; ++i) {
            // A limit of 0 marks a length without codes. Limits 1, 4 with offsets 0, 1 give 1 - (0
            // + 0) = 1 code of one bit, then 4 - (1 + 1) = 2 codes of two bits.
            const std::uint32_t count = limits[i] == 0 ? 0 : limits[i] - (offsets[i] + sum);
            counts.push_back(static_cast<std::uint16_t>(count));
            sum += count;
        }
        // Only trailing zeros go; a zero between used lengths must stay, as the position gives the
        // code length.
        while (!counts.empty() && counts.back() == 0)
            counts.pop_back();
        codeCounts[kind] = counts;
        canonicalKinds[kind] = true;
        tileDecoder_.reset();
        return;
    }
    case 0x80: {
        const std::uint8_t sub = in.u8();
        if (sub == 0x00) {
            storeAddresses.push_back(block.storeAddress);
            // The stored bytes end in up to 3 padding bytes of any value, which the inner
            // block's own fields tell apart: the first trim that reads as a whole block wins.
            for (std::size_t pad = 0; pad < 4 && pad + 3 <= block.inner.size(); ++pad) {
                std::vector<std::uint8_t> trimmed(block.inner.begin(),
                                                  block.inner.end() - static_cast<long>(pad));
                // parseBlock() compares the length field with the size, so each trim needs its
                // own: 12 inner bytes are tried as 12, 11, 10 and 9, with lengths 10, 9, 8 and 7.
                trimmed[0] = static_cast<std::uint8_t>(trimmed.size() - 2);
                trimmed[1] = static_cast<std::uint8_t>((trimmed.size() - 2) >> 8);
                try {
                    apply(trimmed);
                    return;
                } catch (const DecodeError&) {
                    // No shorter trim is left to try, so its error is the one reported. With 4
                    // inner bytes that is pad 1, as pad 2 would leave fewer than 3.
                    if (pad == 3 || pad + 4 > block.inner.size())
                        throw;
                }
            }
            throw DecodeError("stored block too short");
            return;
        }
        if (sub != 0x01)
            throw DecodeError("store block sub-code");
        const std::uint32_t address = in.u32();
        // Whole words only, so the loop below ends exactly at the end of the block.
        if (in.left() % 4 != 0 || in.left() / 4 > 900)
            throw DecodeError("memory write of partial or too many words");
        for (std::uint32_t i = 0; in.left() > 0; ++i)
            memory[address + 4 * i] = in.u32();
        return;
    }
    case 0x81: {
        DecodedFrameTable table;
        table.tag = in.u8();
        table.address = in.u32();
        table.bytes = in.u16();
        in.expectEnd();
        frameTables.push_back(table);
        return;
    }
    case 0x82: {
        markers.push_back(in.u8());
        if (in.u16() != 0 || in.u16() != 0)
            throw DecodeError("frame marker padding not 0");
        in.expectEnd();
        return;
    }
    default:
        throw DecodeError("unknown opcode " + std::to_string(block.opcode));
    }
}

std::shared_ptr<const CodedTileDecoder> BlockStreamDecoder::tileDecoder() {
    // Built on demand, so a run of table blocks costs one build, at the next tile.
    if (!tileDecoder_)
        tileDecoder_ = std::make_shared<const CodedTileDecoder>(tables());
    return tileDecoder_;
}

DecoderTables BlockStreamDecoder::tables() const {
    DecoderTables t;
    for (int kind = 0; kind < 5; ++kind) {
        const auto found = codeCounts.find(kind);
        if (found == codeCounts.end())
            throw DecodeError("coded tile before code table " + std::to_string(kind));
        t.counts[kind] = found->second;
    }
    // Kinds 0 to 2 share one form flag and kinds 3 and 4 another, so a group that mixes forms
    // cannot be expressed and is refused. at() finds its entries because both table opcodes set
    // the counts and the form together.
    t.acCanonical = canonicalKinds.at(0);
    t.countAndDcCanonical = canonicalKinds.at(3);
    if (canonicalKinds.at(1) != t.acCanonical || canonicalKinds.at(2) != t.acCanonical ||
        canonicalKinds.at(4) != t.countAndDcCanonical)
        throw DecodeError("code tables of one group in different forms");
    return t;
}

} // namespace vx::nazo::vx3::encoder::test
