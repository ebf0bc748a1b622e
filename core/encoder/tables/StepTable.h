#pragma once
// Step tables: the quantiser step of every coefficient class for one quality level.

#include <array>
#include <cstdint>

namespace vx::nazo::vx3::encoder {

// Twelve 16-bit values in wire order; the adapter receives them in this order too.
using StepTable = std::array<std::uint16_t, 12>;

// Positions inside a StepTable. M3 and M2 are level multipliers.
enum StepIndex : int { Dc, L3h, L3v, L3d, M3, L2h, L2v, L2d, M2, L1h, L1v, L1d };

// The ten class steps of a table (16-bit products): class 0 the DC, 1-3 level 3, 4-6 level 2,
// 7-9 level 1, each in the order horizontal, vertical, diagonal.
std::array<std::uint16_t, 10> classSteps(const StepTable& table);

// The step rule: quality q (0 coarsest .. 255 finest) interpolates in the power domain (exponent
// p) between the level-3 steps `bottom` (at q = 0) and `top` (at q = 255); e and f scale level 2
// and level 1. f = -1 derives f from e and lets the DC step fall with rising quality.
StepTable buildStepTable(int q, std::uint16_t top, std::uint16_t bottom, double p, double e, int f);

// The tables of one quality: the pair sent to the adapter and the pair the quantisers are built
// from. Both pairs are equal unless the reduced third pass is in use, whose level-3 coefficients
// are a quarter of the plain ones.
struct QualityStepTables {
    StepTable luma{};
    StepTable chroma{};
    StepTable lumaQuantiser{};
    StepTable chromaQuantiser{};
};

QualityStepTables qualityStepTables(std::uint8_t q, bool reduction);

} // namespace vx::nazo::vx3::encoder
