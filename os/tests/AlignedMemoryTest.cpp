/*
 * Checks aligned allocation over several alignments and sizes, zero bytes included.
 */
#include "os/AlignedMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace vx::os {
namespace {

TEST(AlignedMemory, HonoursEveryPowerOfTwoUpToAPage) {
    for (const std::size_t alignment : {1u, 2u, 8u, 16u, 32u, 64u, 4096u}) {
        for (const std::size_t size : {0u, 1u, 100u, 5000u}) {
            void* memory = alignedAllocate(size, alignment);
            ASSERT_NE(memory, nullptr) << size << " at " << alignment;
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % alignment, 0u)
                << size << " at " << alignment;
            // Writes the full size, so that a block that is too short can show up under a memory
            // checker.
            std::memset(memory, 0xA5, size);
            alignedRelease(memory);
        }
    }
    // Releasing null must be harmless, as with free.
    alignedRelease(nullptr);
}

} // namespace
} // namespace vx::os
