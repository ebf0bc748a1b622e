#pragma once
// How the symbols of a codebook are laid onto the codes built from a code table.

namespace vx::nazo::vx3::encoder {

class SymbolMapping {
public:
    virtual ~SymbolMapping() = default;
    // Construction index (0 = shortest code) of the code for table position i of n.
    virtual int map(int i, int n) const = 0;
    // Table position of symbol 0.
    virtual int offset(int n) const = 0;
};

// Symbols 0..n-1 take the codes in construction order.
class UnsignedSymbolMapping final : public SymbolMapping {
public:
    int map(int i, int n) const override;
    int offset(int n) const override;
};

// Symbols centred on 0: 0 takes the shortest code, then -1, +1, -2, +2 and so on.
class SignedSymbolMapping final : public SymbolMapping {
public:
    int map(int i, int n) const override;
    int offset(int n) const override;
};

} // namespace vx::nazo::vx3::encoder
