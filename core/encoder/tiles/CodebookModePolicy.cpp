/*
 * Builds a coded-tile command over the given tables, asking the virtual methods which codes are
 * canonical.
 */
#include "core/encoder/tiles/CodebookModePolicy.h"

namespace vx::nazo::vx3::encoder {

std::unique_ptr<CodedTileCommand>
CodebookModePolicy::makeTileCommand(const CodeTableSet& tables) const {
    return std::make_unique<CodedTileCommand>(tables, acCanonical(), countAndDcCanonical());
}

} // namespace vx::nazo::vx3::encoder
