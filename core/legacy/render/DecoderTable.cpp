/*
 * Turns the list of 16-bit codes into the decoder's state table. addCode() grows a binary tree
 * from the codes, numberStates() gives its nodes state numbers, and branchOf() writes each side of
 * a node as a value and a word. The finished records are built once and kept; decoderTableBytes()
 * packs them and decoderRecordFromEntry() unpacks one entry. A code list that does not fit the
 * fixed states throws logic_error during the build, so no table comes of it.
 */
#include "core/legacy/render/DecoderTable.h"

#include "core/legacy/render/CodeTables.h"

#include <stdexcept>

namespace vx::nazo {

namespace {

// Marks both a tree side that leads to no node and a node that has no state number yet.
constexpr std::uint32_t noNode = 0xFFFFFFFF;
constexpr std::uint32_t rootBranchB = 16;
constexpr std::uint32_t escapeEnd = 1;
constexpr std::uint32_t firstFreeState = 5;

// The states whose records are fixed, whatever the code table.
constexpr DecoderRecord fixedRecords[] = {
    {0, 0x200, 0, 0x10}, {0, 0x20200, 0, 0x20011}, {0, 0x20212, 0, 0x20412},
    {0, 0x13, 1, 0x14},  {0, 0x4, 0, 0x4},
};

// A node of the code tree: each side either another node, a leaf (a completed code) or nothing.
struct TreeSide {
    std::uint32_t node = noNode;
    bool leaf = false;
    std::uint16_t value = 0;
    bool raw = false;
};
struct TreeNode {
    TreeSide side[2];
};

// Walks the code from its lowest bit, the order CodePacker sends it in, adding nodes where the
// path is missing; the last bit's side becomes the leaf. The code must have at least one bit.
void addCode(std::vector<TreeNode>& nodes, Code code, TreeSide leaf) {
    std::uint32_t node = 0;
    for (std::uint32_t bit = 0; bit + 1 < code.length; ++bit) {
        const int side = (code.bits >> bit) & 1;
        // A leaf on the way means that a shorter code is a prefix of this one.
        if (nodes[node].side[side].leaf)
            throw std::logic_error("16-bit code table is not a prefix code");
        if (nodes[node].side[side].node == noNode) {
            // This can move the nodes, so they are reached by index here and no reference is held
            // across it.
            nodes.push_back({});
            nodes[node].side[side].node = static_cast<std::uint32_t>(nodes.size() - 1);
        }
        node = nodes[node].side[side].node;
    }
    TreeSide& last = nodes[node].side[(code.bits >> (code.length - 1)) & 1];
    // Taken already: either the same code came before, or this one is a prefix of a longer code.
    if (last.leaf || last.node != noNode)
        throw std::logic_error("16-bit code table is not a prefix code");
    last = leaf;
}

std::uint32_t escapeNode(const std::vector<TreeNode>& nodes) {
    for (std::uint32_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].side[0].leaf && nodes[i].side[0].raw)
            return i;
    throw std::logic_error("16-bit code table has no escape ending in a 0");
}

// Tree nodes get state numbers around the fixed ones: the root 0, its 1 side 16, the node the
// escape ends in 1.
std::vector<std::uint32_t> numberStates(const std::vector<TreeNode>& nodes) {
    std::vector<std::uint32_t> state(nodes.size(), noNode);
    state[0] = 0;
    const std::uint32_t one = nodes[0].side[1].node;
    const std::uint32_t escape = escapeNode(nodes);
    // The root's 1 side must be a node other than the escape's, its 0 side must not lead to a
    // node, and the escape's sibling side must be empty, or the fixed numbers below would not fit.
    if (one == noNode || one == escape || nodes[0].side[0].node != noNode ||
        nodes[escape].side[1].leaf || nodes[escape].side[1].node != noNode)
        throw std::logic_error("16-bit code table does not fit the decoder's fixed states");
    state[one] = rootBranchB;
    state[escape] = escapeEnd;
    std::uint32_t next = firstFreeState;
    for (std::uint32_t i = 0; i < nodes.size(); ++i) {
        if (state[i] != noNode)
            continue;
        // Free numbers run from 5 to 15 and go on at 17, since 16 belongs to the root's 1 side.
        if (next == rootBranchB)
            ++next;
        state[i] = next++;
    }
    // next is one past the last number given out, so being equal to the count still fits.
    if (next > decoderStateCount)
        throw std::logic_error("16-bit code table needs more decoder states than there are");
    return state;
}

void branchOf(const TreeSide& side, const std::vector<std::uint32_t>& state, std::uint16_t& value,
              std::uint32_t& word) {
    value = side.value;
    // A leaf yields one sample and leaves the state bits 0, so the next code starts at the root.
    if (side.leaf)
        word = (1u << decoderSamplesShift) | (side.raw ? decoderRawBits : 0);
    else if (side.node != noNode)
        word = state[side.node];
    else
        word = decoderDamagedState;
}

std::vector<DecoderRecord> buildDecoderRecords() {
    std::vector<TreeNode> nodes(1);
    for (const Code16Entry& entry : code16Entries()) {
        if (entry.rawBits != 0 && entry.rawBits != decoderRawBitCount)
            throw std::logic_error("the decoder reads escaped differences as 16 bits");
        addCode(nodes, entry.code, TreeSide{noNode, true, entry.difference, entry.rawBits != 0});
    }
    const std::vector<std::uint32_t> state = numberStates(nodes);
    // States that no node gets keep the damaged state on both sides.
    std::vector<DecoderRecord> records(
        decoderStateCount, DecoderRecord{0, decoderDamagedState, 0, decoderDamagedState});
    for (std::uint32_t i = 0; i < nodes.size(); ++i) {
        DecoderRecord& record = records[state[i]];
        branchOf(nodes[i].side[0], state, record.valueA, record.wordA);
        branchOf(nodes[i].side[1], state, record.valueB, record.wordB);
    }
    // The fixed records hold what the tree puts in states 0 and 16's entry and the escape's 0
    // side; their other branches are never taken by our codes.
    for (std::size_t i = 0; i < std::size(fixedRecords); ++i) {
        // State 1 is compared on its 0 side only, because its other side is empty in the tree and
        // differs from the fixed record by design.
        if (i == 0 || i == escapeEnd) {
            const DecoderRecord& built = records[i];
            const DecoderRecord& fixed = fixedRecords[i];
            if (built.valueA != fixed.valueA || built.wordA != fixed.wordA ||
                (i == 0 && (built.valueB != fixed.valueB || built.wordB != fixed.wordB)))
                throw std::logic_error("16-bit code table does not fit the decoder's fixed states");
        }
        records[i] = fixedRecords[i];
    }
    return records;
}

// Holds bits 4 to 8 of the word, with bit 17 doubled into 0x60: 0x20011 gives 0x61.
std::uint8_t decoderWordHigh(std::uint32_t word) {
    return static_cast<std::uint8_t>(((word >> 17) & 1 ? 0x60 : 0) | ((word >> 4) & 0x1F));
}

std::uint32_t decoderWord(std::uint8_t bits9to16, std::uint8_t high, std::uint8_t low4) {
    return std::uint32_t{bits9to16} << 9 | std::uint32_t{high & 0x1Fu} << 4 | (low4 & 0xFu) |
           ((high & 0x60) != 0 ? decoderRawBits : 0);
}

} // namespace

const std::vector<DecoderRecord>& decoderRecords() {
    static const std::vector<DecoderRecord> records = buildDecoderRecords();
    return records;
}

// Each entry takes 9 bytes, values high byte first, with the low four bits of both words sharing
// the fifth. State 0, with words 0x200 and 0x10, becomes 00 00 01 00 00 00 00 00 01.
std::vector<std::uint8_t> decoderTableBytes() {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(decoderTableSize);
    for (const DecoderRecord& r : decoderRecords()) {
        bytes.push_back(static_cast<std::uint8_t>(r.valueA >> 8));
        bytes.push_back(static_cast<std::uint8_t>(r.valueA));
        // The cast drops bit 17, which the next byte carries.
        bytes.push_back(static_cast<std::uint8_t>(r.wordA >> 9));
        bytes.push_back(decoderWordHigh(r.wordA));
        bytes.push_back(static_cast<std::uint8_t>((r.wordA & 0xF) << 4 | (r.wordB & 0xF)));
        bytes.push_back(static_cast<std::uint8_t>(r.valueB >> 8));
        bytes.push_back(static_cast<std::uint8_t>(r.valueB));
        bytes.push_back(static_cast<std::uint8_t>(r.wordB >> 9));
        bytes.push_back(decoderWordHigh(r.wordB));
    }
    return bytes;
}

// Reads 9 bytes at e; decoderWord() masks the shared byte down to word B's half.
DecoderRecord decoderRecordFromEntry(const std::uint8_t* e) {
    return DecoderRecord{static_cast<std::uint16_t>(e[0] << 8 | e[1]),
                         decoderWord(e[2], e[3], static_cast<std::uint8_t>(e[4] >> 4)),
                         static_cast<std::uint16_t>(e[5] << 8 | e[6]),
                         decoderWord(e[7], e[8], e[4])};
}

} // namespace vx::nazo
