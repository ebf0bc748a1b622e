#pragma once
// The head's catalogue of coding tables: per quality the step tables and their quantisers, and
// the one code-table set all qualities share.

#include "core/encoder/quantisers/Quantiser.h"
#include "core/encoder/tables/CodeTable.h"
#include "core/encoder/tables/StepTable.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vx::nazo::vx3::encoder {

// The step tables of planes 0, 1 and 2: luma, chroma, chroma.
struct PlaneStepTables {
    StepTable plane[3]{};
};

// Shared by the head's renderer, tile encoders, block writer and table selector. Immutable but
// for the current index of the all-qualities profile, which select moves on the rendering
// thread. The quantiser pointers stay valid as long as the profile lives.
class Profile {
public:
    virtual ~Profile() = default;
    virtual CodeTableSet codeTables() const = 0;
    // One element per entry, in index order.
    virtual std::vector<PlaneStepTables> stepTables() const = 0;
    virtual QuantiserSet defaultQuantisers() const = 0;
    virtual QuantiserSet currentQuantisers() const = 0;
    virtual std::size_t defaultIndex() const = 0;
    virtual QuantiserSet quantisersFor(std::uint8_t quality) const = 0;
    virtual std::size_t indexOf(std::uint8_t quality) const = 0;
    virtual void select(std::uint8_t quality) = 0;
    virtual bool reductionFlag() const = 0;
};

// 256 entries, quality q at index q; the current index starts at 64.
std::unique_ptr<Profile> createAllQualitiesProfile();
// One entry, which every quality maps to.
std::unique_ptr<Profile> createFixedQualityProfile(std::uint8_t quality);

} // namespace vx::nazo::vx3::encoder
