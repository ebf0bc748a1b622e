#pragma once
// Quantisers: one plane of one 8 x 8 block quantised in place.

#include "core/encoder/tables/StepTable.h"

#include <cstdint>
#include <memory>

namespace vx::nazo::vx3::encoder {

class Quantiser {
public:
    virtual ~Quantiser() = default;
    // Overwrites the 64 coefficients with their quantised values and returns the number of zero
    // coefficients that end the block after its last non-zero AC coefficient (63 when every AC
    // coefficient is 0; the DC never counts). Safe to call from several threads at once.
    virtual unsigned quantise(std::int16_t* coefficients) const = 0;
};

// The quantisers of one quality for planes 0, 1 and 2 (luma, chroma, chroma); not owning.
struct QuantiserSet {
    const Quantiser* plane[3] = {nullptr, nullptr, nullptr};
};

// The AVX2 variant when the processor flags allow it, else SSE2, else the plain one. The vector
// variants throw std::invalid_argument "Invalid table specified." for a table whose horizontal
// and vertical steps differ; for a step of 2 they round odd positive values one lower than the
// plain variant.
std::unique_ptr<Quantiser> createQuantiser(const StepTable& table);

} // namespace vx::nazo::vx3::encoder
