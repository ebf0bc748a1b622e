#pragma once
// How each chip family builds the prefix codebooks of its coded tiles.

#include "core/encoder/codedtile/CodedTileCommand.h"
#include "core/encoder/tables/CodeTable.h"

#include <memory>

namespace vx::nazo::vx3::encoder {

// Variant 0 Pexa (tree codes throughout), 1 Tindle (canonical AC codes), 2 Korren (canonical
// codes throughout).
class CodebookModePolicy {
public:
    explicit CodebookModePolicy(int variant) : variant_(variant) {}
    virtual ~CodebookModePolicy() = default;

    virtual std::unique_ptr<CodedTileCommand> makeTileCommand(const CodeTableSet& tables) const;
    virtual bool acCanonical() const { return variant_ != 0; }
    virtual bool countAndDcCanonical() const { return variant_ == 2; }

private:
    int variant_;
};

} // namespace vx::nazo::vx3::encoder
