/*
 * Turns a code table into codes indexed by symbol. makeCodebook checks the table, lists its codes
 * from shortest to longest in one of two styles, and lets the mapping decide which of them each
 * table position takes. The builders rely on that check and do not test the counts again.
 */
#include "core/encoder/tables/PrefixCodebook.h"

#include "core/encoder/tables/SymbolMapping.h"

#include <algorithm>
#include <stdexcept>

namespace vx::nazo::vx3::encoder {

namespace {

constexpr std::size_t maxCodeLength = 32;

std::uint32_t reverseBits(std::uint32_t value, int length) {
    std::uint32_t reversed = 0;
    for (int i = 0; i < length; ++i)
        reversed |= ((value >> i) & 1u) << (length - 1 - i);
    // The writer sends bit 0 first, so a canonical code is stored mirrored: 01 of length 2 becomes
    // 2.
    return reversed;
}

// Codes in construction order: all of length 1, then length 2, ...
std::vector<PrefixCode> canonicalCodes(const CodeTable& table) {
    std::vector<PrefixCode> codes;
    std::uint32_t code = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const int length = static_cast<int>(i + 1);
        // Going one bit longer appends a 0 to the next free code, which keeps shorter codes from
        // being prefixes of longer ones.
        code *= 2;
        for (std::uint16_t k = 0; k < table[i]; ++k)
            codes.push_back({reverseBits(code++, length), static_cast<std::uint8_t>(length)});
    }
    return codes;
}

// The first count open branches become codes; every other branch splits in two, the 0-branches
// first and the 1-branches after them, each group in the previous order.
std::vector<PrefixCode> treeCodes(const CodeTable& table) {
    // The order differs from the canonical one: for {0, 4} this gives the values 0, 1, 2, 3, where
    // canonicalCodes gives 0, 2, 1, 3.
    std::vector<PrefixCode> codes;
    std::vector<std::uint32_t> open = {0, 1};
    for (std::size_t i = 0; i < table.size(); ++i) {
        const std::uint16_t count = table[i];
        for (std::uint16_t k = 0; k < count; ++k)
            codes.push_back({open[k], static_cast<std::uint8_t>(i + 1)});
        // Stays in range only because a complete table never has a count above the number of open
        // branches.
        std::vector<std::uint32_t> next(open.begin() + count, open.end());
        const std::size_t remaining = next.size();
        // The size is taken before the loop since next grows inside it. After the last length no
        // split is needed.
        if (i + 1 < table.size()) {
            for (std::size_t k = 0; k < remaining; ++k)
                next.push_back(next[k] | (1u << (i + 1)));
        }
        open = std::move(next);
    }
    return codes;
}

} // namespace

PrefixCodebook::PrefixCodebook(std::vector<PrefixCode> entries, int baseIndex)
    : entries_(std::move(entries)), baseIndex_(baseIndex) {
    // The mapping may have reordered the codes, so the longest one can stand anywhere.
    for (const PrefixCode& code : entries_)
        maxLength_ = std::max<unsigned>(maxLength_, code.length);
}

PrefixCodebook makeCodebook(const CodeTable& table, const SymbolMapping& mapping,
                            CodebookStyle style) {
    if (!isCompleteCodeTable(table) || table.size() > maxCodeLength)
        throw std::invalid_argument("UseVec is invalid");
    const std::vector<PrefixCode> codes =
        style == CodebookStyle::Canonical ? canonicalCodes(table) : treeCodes(table);
    const int n = static_cast<int>(codes.size());
    std::vector<PrefixCode> entries(codes.size());
    // With {1, 2} and the signed mapping, positions 0, 1, 2 take codes 1, 0, 2, and symbol 0 at
    // offset 1 gets the one-bit code.
    for (int i = 0; i < n; ++i)
        entries[i] = codes[mapping.map(i, n)];
    return PrefixCodebook(std::move(entries), mapping.offset(n));
}

} // namespace vx::nazo::vx3::encoder
