/*
 * Computes the luma and chroma step tables of a quality. qualityStepTables calls buildStepTable
 * once for each, copies the results for the quantisers, and with reduction changes the level-3
 * part of both copies. classSteps then folds the level multipliers of such a table into one step
 * per class.
 */
#include "core/encoder/tables/StepTable.h"

#include <cmath>

namespace vx::nazo::vx3::encoder {

namespace {

// A detail step: saturated at the top, never 0.
std::uint16_t step(double value) {
    if (value > 65535.0)
        return 65535;
    const auto truncated = static_cast<std::uint16_t>(static_cast<std::int64_t>(value) & 0xFFFF);
    return truncated == 0 ? 1 : truncated;
}

std::uint16_t product(std::uint16_t a, std::uint16_t b) {
    return static_cast<std::uint16_t>(a * b);
}

// The level-3 part of the table is quartered for the quantiser of the reduced pass, while the
// adapter receives the same values with their low two bits cleared.
void splitForReduction(StepTable& sent, StepTable& quantiser) {
    // Covers the DC and the three level-3 steps. A step of 23 becomes 5 for the quantiser and 20
    // for the adapter, so the sent value is exactly four times the quantiser's.
    for (int i = Dc; i <= L3d; ++i) {
        quantiser[i] = static_cast<std::uint16_t>(sent[i] >> 2);
        sent[i] = static_cast<std::uint16_t>(sent[i] & ~3u);
    }
}

} // namespace

std::array<std::uint16_t, 10> classSteps(const StepTable& t) {
    // buildStepTable sets both multipliers to 1, so for its tables the class steps equal the plain
    // entries.
    const std::uint16_t m32 = product(t[M3], t[M2]);
    return {product(t[Dc], m32),
            product(t[L3h], m32),
            product(t[L3v], m32),
            product(t[L3d], m32),
            product(t[L2h], t[M2]),
            product(t[L2v], t[M2]),
            product(t[L2d], t[M2]),
            t[L1h],
            t[L1v],
            t[L1d]};
}

StepTable buildStepTable(int q, std::uint16_t top, std::uint16_t bottom, double p, double e,
                         int f) {
    StepTable table{};
    const double g = (255.0 - q) / 255.0;
    if (f == -1) {
        // f must be read before e is overwritten by its power. For luma e falls from 2 at q = 0 to
        // 1 at q = 255, f stays 2, and the DC step falls from 64 to 16.
        f = static_cast<int>(e);
        e = std::pow(e, g);
        table[Dc] = static_cast<std::uint16_t>(std::pow(49.0, g) + 15.0);
    } else {
        table[Dc] = 64;
    }
    const double l = std::pow(static_cast<double>(bottom), p);
    const double m = std::pow(static_cast<double>(top), p);
    // Gives bottom at q = 0 and top at q = 255. p must not be 0, as its inverse is used. Luma at q
    // = 0 has o = 256, o2 = 128 and o3 = 64; each diagonal step is twice that.
    const double o = std::pow((m - l) * q / 255.0 + l, 1.0 / p);
    table[L3h] = table[L3v] = step(o + 0.5);
    table[L3d] = step(2.0 * o + 0.5);
    table[M3] = 1;
    // Scaled from the unrounded o, so rounding in one level does not carry into the next.
    const double o2 = o * (e * 0.25);
    table[L2h] = table[L2v] = step(o2 + 0.5);
    table[L2d] = step(2.0 * o2 + 0.5);
    table[M2] = 1;
    const double o3 = o2 * (f * 0.25);
    table[L1h] = table[L1v] = step(o3 + 0.5);
    table[L1d] = step(2.0 * o3 + 0.5);
    return table;
}

QualityStepTables qualityStepTables(std::uint8_t q, bool reduction) {
    QualityStepTables tables;
    tables.luma = buildStepTable(q, 16, 256, -0.573, 2.0, -1);
    // Chroma limits are scaled by 8 at q = 0, making bottom 2048, and by 1 at q = 255, leaving top
    // at 16.
    const double x = std::pow(8.0, (255.0 - q) / 255.0);
    const auto top = static_cast<std::uint16_t>(static_cast<std::int64_t>(16.0 * x) & 0xFFFF);
    const auto bottom = static_cast<std::uint16_t>(static_cast<std::int64_t>(256.0 * x) & 0xFFFF);
    tables.chroma = buildStepTable(q, top, bottom, -0.573, 4.0, 8);
    tables.lumaQuantiser = tables.luma;
    tables.chromaQuantiser = tables.chroma;
    // The copies must exist by now, since the split writes only the first four entries of each
    // quantiser table.
    if (reduction) {
        splitForReduction(tables.luma, tables.lumaQuantiser);
        splitForReduction(tables.chroma, tables.chromaQuantiser);
    }
    return tables;
}

} // namespace vx::nazo::vx3::encoder
