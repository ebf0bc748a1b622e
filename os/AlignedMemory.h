#pragma once
// Aligned heap allocation.

#include <cstddef>

namespace vx::os {

// Memory aligned to a power of two; null when memory is exhausted.
void* alignedAllocate(std::size_t size, std::size_t alignment);
// Releases memory from alignedAllocate; null is allowed.
void alignedRelease(void* memory);

} // namespace vx::os
