#pragma once
// One quality's tables inside a profile.

#include "core/encoder/profile/Profile.h"

namespace vx::nazo::vx3::encoder {

struct ProfileEntry {
    StepTable luma{};
    StepTable chroma{};
    std::shared_ptr<Quantiser> lumaQuantiser;
    std::shared_ptr<Quantiser> chromaQuantiser;

    static ProfileEntry build(std::uint8_t quality, bool reduction);
    QuantiserSet quantisers() const;
    PlaneStepTables planeTables() const { return {{luma, chroma, chroma}}; }
};

// The built-in set, each table checked: one of 25 or more entries is an assertion failure and
// stays in the set.
CodeTableSet checkedBuiltInCodeTables();

} // namespace vx::nazo::vx3::encoder
