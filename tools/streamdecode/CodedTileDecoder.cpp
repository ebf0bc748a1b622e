#include "tools/streamdecode/CodedTileDecoder.h"

#include <array>
#include <memory>
#include <string>

namespace vx::nazo::vx3::encoder::test {

namespace {

// Reads the stream's bits in the order they were sent: bit m is bit (m mod 8) of byte m / 8.
class BitReader {
public:
    BitReader(const std::uint8_t* data, std::size_t size, const char* name)
        : data_(data), size_(size), name_(name) {}

    int bit() {
        if (position_ >= 8 * size_)
            throw DecodeError(std::string(name_) + " stream ends inside a code");
        const int value = (data_[position_ / 8] >> (position_ % 8)) & 1;
        ++position_;
        return value;
    }

    // The next 12 bits, the first in bit 0, when the stream holds them.
    bool peek12(unsigned& bits) const {
        const std::size_t at = position_ / 8;
        if (at + 2 >= size_)
            return false;
        bits = ((data_[at] | unsigned{data_[at + 1]} << 8 | unsigned{data_[at + 2]} << 16) >>
                (position_ % 8)) &
               0xFFF;
        return true;
    }
    void skip(int bits) { position_ += static_cast<std::size_t>(bits); }
    std::size_t position() const { return position_; }

    // The stream holds exactly the bits read, rounded up to whole bytes and then to an even
    // number of bytes, with every unused bit zero.
    void expectEnd() const {
        std::size_t expected = (position_ + 7) / 8;
        expected += expected % 2;
        if (expected != size_)
            throw DecodeError(std::string(name_) + " stream has " + std::to_string(size_) +
                              " bytes, its codes need " + std::to_string(expected));
        for (std::size_t m = position_; m < 8 * size_; ++m) {
            if ((data_[m / 8] >> (m % 8)) & 1)
                throw DecodeError(std::string(name_) + " stream has set padding bits");
        }
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    const char* name_;
    std::size_t position_ = 0;
};

// Turns the index of a code (0 = first code of the shortest length) into its symbol.
int signedSymbol(int index) {
    return index % 2 == 1 ? -(index + 1) / 2 : index / 2;
}

} // namespace

class SymbolDecoder {
public:
    SymbolDecoder(const std::vector<std::uint16_t>& counts, bool canonical, bool isSigned)
        : counts_(counts), canonical_(canonical), signed_(isSigned) {
        if (!canonical_)
            buildTree();
        buildShortCodes();
    }

    int decode(BitReader& bits) const {
        unsigned next = 0;
        if (bits.peek12(next) && shortCodes_[next].length > 0) {
            bits.skip(shortCodes_[next].length);
            return shortCodes_[next].symbol;
        }
        const int index = canonical_ ? decodeCanonical(bits) : decodeTree(bits);
        return signed_ ? signedSymbol(index) : index;
    }

private:
    // The symbol of every code of up to 12 bits, by the next 12 bits of the stream: most codes
    // are short, and one look-up replaces a step per bit. Longer codes, codes that run into an
    // error and the stream's last bits take the step-by-step way, which reports what is wrong.
    static constexpr int ShortBits = 12;
    void buildShortCodes() {
        for (unsigned next = 0; next < (1u << ShortBits); ++next) {
            const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(next),
                                           static_cast<std::uint8_t>(next >> 8)};
            BitReader window(bytes, 2, "short");
            try {
                const int index = canonical_ ? decodeCanonical(window) : decodeTree(window);
                const int length = static_cast<int>(window.position());
                if (length <= ShortBits)
                    shortCodes_[next] = {signed_ ? signedSymbol(index) : index, length};
            } catch (const DecodeError&) {
                // Left to the step-by-step way, which throws the same where it matters.
            }
        }
    }

    // Canonical codes, most significant bit first on the wire: at each length the codes run
    // from `first` upwards, and the first code of the next length is twice the end of this one.
    int decodeCanonical(BitReader& bits) const {
        long code = 0, first = 0, index = 0;
        for (std::uint16_t count : counts_) {
            code = code << 1 | bits.bit();
            if (code - first < count)
                return static_cast<int>(index + code - first);
            index += count;
            first = (first + count) << 1;
        }
        throw DecodeError("canonical code longer than its table");
    }

    // The tree style: at each depth the leftmost open branches (in the order below) become the
    // next symbols; every other branch grows two children, and the next depth lists all the
    // 0-children first, then all the 1-children, each in the order of their parents.
    void buildTree() {
        nodes_.push_back({});
        std::vector<int> open;
        for (int bit = 0; bit < 2; ++bit) {
            nodes_[0].child[bit] = static_cast<int>(nodes_.size());
            open.push_back(static_cast<int>(nodes_.size()));
            nodes_.push_back({});
        }
        int symbol = 0;
        for (std::size_t depth = 0; depth < counts_.size(); ++depth) {
            if (counts_[depth] > open.size())
                throw DecodeError("code table over-full");
            for (std::uint16_t k = 0; k < counts_[depth]; ++k)
                nodes_[open[k]].symbol = symbol++;
            std::vector<int> next;
            for (int bit = 0; bit < 2; ++bit) {
                for (std::size_t k = counts_[depth]; k < open.size(); ++k) {
                    nodes_[open[k]].child[bit] = static_cast<int>(nodes_.size());
                    next.push_back(static_cast<int>(nodes_.size()));
                    nodes_.push_back({});
                }
            }
            open = std::move(next);
        }
    }

    int decodeTree(BitReader& bits) const {
        int node = 0;
        while (nodes_[node].symbol < 0) {
            node = nodes_[node].child[bits.bit()];
            if (node < 0)
                throw DecodeError("tree code longer than its table");
        }
        return nodes_[node].symbol;
    }

    struct Node {
        int child[2] = {-1, -1};
        int symbol = -1;
    };

    std::vector<std::uint16_t> counts_;
    bool canonical_;
    bool signed_;
    std::vector<Node> nodes_;
    struct ShortCode {
        int symbol = 0;
        int length = 0; // 0: not a code of up to 8 bits
    };
    std::array<ShortCode, 1u << ShortBits> shortCodes_{};
};

namespace {
unsigned readU16(const std::uint8_t* at) {
    return at[0] | at[1] << 8;
}
} // namespace

CodedTileDecoder::CodedTileDecoder(const DecoderTables& tables)
    : countCodes_(
          std::make_unique<SymbolDecoder>(tables.counts[4], tables.countAndDcCanonical, false)),
      dcCodes_(
          std::make_unique<SymbolDecoder>(tables.counts[3], tables.countAndDcCanonical, true)) {
    for (int k = 0; k < 3; ++k)
        acCodes_[k] = std::make_unique<SymbolDecoder>(tables.counts[k], tables.acCanonical, true);
}

CodedTileDecoder::~CodedTileDecoder() = default;

DecodedTile CodedTileDecoder::decode(const std::uint8_t* command, std::size_t size) const {
    if (size < 14)
        throw DecodeError("command shorter than its header");
    if (command[0] != 1 || command[1] != 40)
        throw DecodeError("not a coded tile");
    if (readU16(command + 6) != 0 || readU16(command + 8) != 0)
        throw DecodeError("reserved header fields not zero");
    const std::size_t upperAt = readU16(command + 10);
    const std::size_t lowerAt = readU16(command + 12);
    if (upperAt < 14 || lowerAt < upperAt || lowerAt > size)
        throw DecodeError("stream offsets out of order");

    const SymbolDecoder& countCodes = *countCodes_;
    const SymbolDecoder& dcCodes = *dcCodes_;
    DecodedTile tile;
    tile.x = static_cast<std::uint16_t>(readU16(command + 2));
    tile.y = static_cast<std::uint16_t>(readU16(command + 4));
    tile.sideBytes = upperAt - 14;
    tile.upperBytes = lowerAt - upperAt;
    tile.lowerBytes = size - lowerAt;

    BitReader side(command + 14, tile.sideBytes, "side");
    for (auto& slot : tile.tableSlots)
        slot = static_cast<std::uint8_t>(countCodes.decode(side));
    // Sent per block: plane 2 and plane 1 as the position of their last non-zero coefficient,
    // plane 0 as its number of trailing zeros.
    for (auto& block : tile.planes) {
        block[2].trailingZeros = 63 - countCodes.decode(side);
        block[1].trailingZeros = 63 - countCodes.decode(side);
        block[0].trailingZeros = countCodes.decode(side);
        for (const DecodedPlane& plane : block) {
            if (plane.trailingZeros < 0 || plane.trailingZeros > 63)
                throw DecodeError("count out of range");
        }
    }
    std::int16_t dc[3] = {0, 0, 0};
    for (auto& block : tile.planes) {
        for (int k : {2, 1, 0}) {
            dc[k] = static_cast<std::int16_t>(dc[k] + dcCodes.decode(side));
            block[k].coefficients[0] = dc[k];
        }
    }
    for (int i = 0; i < 16; ++i) {
        if (dcCodes.decode(side) != 0)
            throw DecodeError("closing DC values not zero");
    }
    side.expectEnd();

    auto decodeHalf = [&](std::size_t at, std::size_t bytes, int firstBlock, const char* name) {
        BitReader bits(command + at, bytes, name);
        for (int b = firstBlock; b < firstBlock + 8; ++b) {
            for (int k : {2, 1, 0}) {
                DecodedPlane& plane = tile.planes[b][k];
                const int last = 63 - plane.trailingZeros;
                for (int p = 1; p <= last; ++p)
                    plane.coefficients[p] = static_cast<std::int16_t>(acCodes_[k]->decode(bits));
                if (last > 0 && plane.coefficients[last] == 0)
                    throw DecodeError(std::string("block ") + std::to_string(b) +
                                      " sends a zero as its last coefficient");
            }
        }
        bits.expectEnd();
    };
    decodeHalf(upperAt, tile.upperBytes, 0, "upper");
    decodeHalf(lowerAt, tile.lowerBytes, 8, "lower");
    return tile;
}

DecodedTile CodedTileDecoder::decodeBlock(const std::vector<std::uint8_t>& block) const {
    if (block.size() < 3 || readU16(block.data()) + 2u != block.size())
        throw DecodeError("length field does not match the block");
    return decode(block.data() + 2, block.size() - 2);
}

} // namespace vx::nazo::vx3::encoder::test
