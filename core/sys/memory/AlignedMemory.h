#pragma once
// Aligned allocation for the vector kernels' objects.

#include <cstddef>

namespace vx::sys {

// Memory aligned to `alignment` (a power of two); null when memory is exhausted.
void* alignedMalloc(std::size_t size, std::size_t alignment);
// Releases memory from alignedMalloc; null is allowed.
void alignedFree(void* memory);

} // namespace vx::sys
