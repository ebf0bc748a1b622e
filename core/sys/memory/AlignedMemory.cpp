/*
 * Forwards aligned allocation and release to the os layer, whose two functions belong together.
 */
#include "core/sys/memory/AlignedMemory.h"

#include "os/AlignedMemory.h"

namespace vx::sys {

void* alignedMalloc(std::size_t size, std::size_t alignment) {
    return os::alignedAllocate(size, alignment);
}

void alignedFree(void* memory) {
    os::alignedRelease(memory);
}

} // namespace vx::sys
