/*
 * Gives out aligned heap blocks from the C runtime; they must go back through alignedRelease, not
 * free.
 */
#include "os/AlignedMemory.h"

#include <malloc.h>

namespace vx::os {

void* alignedAllocate(std::size_t size, std::size_t alignment) {
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
    // A zero size still asks for one byte, so it yields a real block.
    return ::_aligned_malloc(size == 0 ? 1 : size, alignment);
}

void alignedRelease(void* memory) {
    ::_aligned_free(memory);
}

} // namespace vx::os
