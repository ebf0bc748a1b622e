/*
 * Feeds a stream of length-prefixed atoms in one byte at a time and checks that each is handed
 * over only once complete.
 */
#include "tools/vxhost/SimulatorAtoms.h"

#include <gtest/gtest.h>

namespace vx::host {

TEST(SimulatorAtoms, AtomsSplitAcrossPiecesArriveWholeAndInOrder) {
    // 2,0 announces two bytes, 0,0 an empty atom that is still handed over, and 3,0 three bytes.
    const std::vector<std::uint8_t> stream = {2, 0, 0xA, 0xB, 0, 0, 3, 0, 1, 2, 3, 1};
    std::vector<std::vector<std::uint8_t>> atoms;
    std::vector<std::uint8_t> pending;
    for (const std::uint8_t byte : stream) {
        pending.push_back(byte);
        takeSimulatorAtoms(pending, [&](std::vector<std::uint8_t> atom) { atoms.push_back(atom); });
    }
    EXPECT_EQ(atoms, (std::vector<std::vector<std::uint8_t>>{{0xA, 0xB}, {}, {1, 2, 3}}));
    // The length of the next atom has begun: it waits.
    EXPECT_EQ(pending, std::vector<std::uint8_t>{1});
}

} // namespace vx::host
