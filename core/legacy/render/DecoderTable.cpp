#include "core/legacy/render/DecoderTable.h"

#include "core/legacy/render/CodeTables.h"

#include <stdexcept>

namespace vx::nazo {

namespace {

struct DecoderBranch {
    std::uint16_t value = 0;
    std::uint32_t word = decoderInvalid;
};

struct DecoderState {
    DecoderBranch branch[2];
};

// Adds one code ending in a leaf.
void addDecoderCode(std::vector<DecoderState>& states, Code code, DecoderBranch leaf) {
    std::size_t state = 0;
    for (std::uint32_t bit = 0; bit + 1 < code.length; ++bit) {
        const int side = (code.bits >> bit) & 1;
        if (states[state].branch[side].word == decoderInvalid) {
            states.push_back({});
            states[state].branch[side] =
                DecoderBranch{0, static_cast<std::uint32_t>(states.size() - 1)};
        } else if ((states[state].branch[side].word & decoderLeaf) != 0) {
            throw std::logic_error("16-bit code table is not a prefix code");
        }
        state = states[state].branch[side].word;
    }
    DecoderBranch& last = states[state].branch[(code.bits >> (code.length - 1)) & 1];
    if (last.word != decoderInvalid)
        throw std::logic_error("16-bit code table is not a prefix code");
    last = leaf;
}

std::vector<DecoderRecord> buildDecoderRecords() {
    std::vector<DecoderState> states(1);
    for (const Code16Entry& entry : code16Entries())
        addDecoderCode(states, entry.code,
                       DecoderBranch{entry.difference, decoderLeaf | entry.rawBits});
    if (states.size() > decoderStateCount)
        throw std::logic_error("16-bit code table needs more decoder states than there are");
    std::vector<DecoderRecord> records(decoderStateCount,
                                       DecoderRecord{0, decoderInvalid, 0, decoderInvalid});
    for (std::size_t i = 0; i < states.size(); ++i)
        records[i] = DecoderRecord{states[i].branch[0].value, states[i].branch[0].word,
                                   states[i].branch[1].value, states[i].branch[1].word};
    return records;
}

std::uint8_t decoderWordHigh(std::uint32_t word) {
    return static_cast<std::uint8_t>(((word >> 17) & 1 ? 0x60 : 0) | ((word >> 4) & 0x1F));
}

std::uint32_t decoderWord(std::uint8_t bits9to16, std::uint8_t high, std::uint8_t low4) {
    return std::uint32_t{bits9to16} << 9 | std::uint32_t{high & 0x1Fu} << 4 | (low4 & 0xFu) |
           ((high & 0x60) != 0 ? decoderLeaf : 0);
}

} // namespace

const std::vector<DecoderRecord>& decoderRecords() {
    static const std::vector<DecoderRecord> records = buildDecoderRecords();
    return records;
}

std::vector<std::uint8_t> decoderTableBytes() {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(decoderTableSize);
    for (const DecoderRecord& r : decoderRecords()) {
        bytes.push_back(static_cast<std::uint8_t>(r.valueA >> 8));
        bytes.push_back(static_cast<std::uint8_t>(r.valueA));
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

DecoderRecord decoderRecordFromEntry(const std::uint8_t* e) {
    return DecoderRecord{static_cast<std::uint16_t>(e[0] << 8 | e[1]),
                         decoderWord(e[2], e[3], static_cast<std::uint8_t>(e[4] >> 4)),
                         static_cast<std::uint16_t>(e[5] << 8 | e[6]),
                         decoderWord(e[7], e[8], e[4])};
}

} // namespace vx::nazo
