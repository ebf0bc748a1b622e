#pragma once
// The prefix codes of one symbol range, ready for the bit writer.

#include "core/encoder/tables/CodeTable.h"

#include <cstdint>
#include <vector>

namespace vx::nazo::vx3::encoder {

class SymbolMapping;

// How codes are assigned to the lengths of a code table (both send bit 0 of a value first).
enum class CodebookStyle {
    Tree,      // grown level by level from the open branches of the code tree
    Canonical, // the usual canonical code, most significant bit first on the wire
};

struct PrefixCode {
    std::uint32_t value = 0;
    std::uint8_t length = 0;
};

class PrefixCodebook {
public:
    PrefixCodebook() = default;
    PrefixCodebook(std::vector<PrefixCode> entries, int baseIndex);

    // Whether symbol v has a code; look-ups outside the range are never made.
    bool contains(int v) const {
        return static_cast<unsigned>(v + baseIndex_) < static_cast<unsigned>(entries_.size());
    }
    // The code of symbol v; v must be contained.
    const PrefixCode& operator[](int v) const { return entries_[v + baseIndex_]; }

    // For tight loops: the entry of symbol 0, and the test contains() makes.
    const PrefixCode* base() const { return entries_.data() + baseIndex_; }
    int baseIndex() const { return baseIndex_; }

    int lowest() const { return -baseIndex_; }
    unsigned maxLength() const { return maxLength_; }
    int highest() const { return static_cast<int>(entries_.size()) - 1 - baseIndex_; }
    std::size_t size() const { return entries_.size(); }

private:
    std::vector<PrefixCode> entries_;
    int baseIndex_ = 0;
    unsigned maxLength_ = 0;
};

// Throws std::invalid_argument "UseVec is invalid" when the table is not a complete prefix code,
// or has more lengths than a 32-bit code value holds.
PrefixCodebook makeCodebook(const CodeTable& table, const SymbolMapping& mapping,
                            CodebookStyle style);

} // namespace vx::nazo::vx3::encoder
