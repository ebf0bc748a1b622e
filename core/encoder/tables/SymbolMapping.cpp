/*
 * Maps table positions to construction indexes and locates symbol 0.
 */
#include "core/encoder/tables/SymbolMapping.h"

namespace vx::nazo::vx3::encoder {

int UnsignedSymbolMapping::map(int i, int) const {
    return i;
}

int UnsignedSymbolMapping::offset(int) const {
    return 0;
}

int SignedSymbolMapping::map(int i, int n) const {
    // For n = 5, positions 0 to 4 give 3, 1, 0, 2, 4.
    const int a = i - n / 2;
    return a >= 0 ? 2 * a : -2 * a - 1;
}

int SignedSymbolMapping::offset(int n) const {
    return n / 2;
}

} // namespace vx::nazo::vx3::encoder
