/*
 * Supplies the built-in code tables and tests whether the counts of a table use up the code tree
 * exactly.
 */
#include "core/encoder/tables/CodeTable.h"

namespace vx::nazo::vx3::encoder {

const CodeTableSet& builtInCodeTables() {
    static const CodeTable wide = {1,  0, 2,  0, 4,   0, 8,   0, 16,  0,
                                   32, 0, 64, 0, 128, 0, 256, 0, 512, 1024};
    static const CodeTableSet tables = {
        CodeTable{1, 0, 2, 0, 4, 0, 8, 0, 16, 0, 32, 0, 64, 0, 128, 0, 256, 512},
        wide,
        wide,
        wide,
        CodeTable{1, 0, 2, 0, 4, 0, 8, 0, 16, 0, 32, 0, 64, 127, 2},
    };
    return tables;
}

bool isCompleteCodeTable(const CodeTable& table) {
    if (table.empty())
        return false;
    std::uint32_t open = 2;
    for (const std::uint16_t count : table) {
        if (count > open)
            return false;
        // Each open branch that is not a code splits in two. For {1, 2}: 2 open, 1 used, 2 open, 2
        // used, 0 left, so the table is complete.
        open = 2 * (open - count);
        if (open > 0xFFFF)
            return false;
    }
    return open == 0;
}

} // namespace vx::nazo::vx3::encoder
