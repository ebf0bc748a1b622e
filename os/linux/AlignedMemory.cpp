/*
 * Allocates aligned blocks with posix_memalign, whose memory free() accepts, so releasing needs
 * neither size nor alignment.
 */
#include "os/AlignedMemory.h"

#include <cstdlib>

namespace vx::os {

void* alignedAllocate(std::size_t size, std::size_t alignment) {
    void* memory = nullptr;
    // posix_memalign rejects alignments smaller than a pointer.
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
    if (::posix_memalign(&memory, alignment, size == 0 ? 1 : size) != 0)
        return nullptr;
    return memory;
}

void alignedRelease(void* memory) {
    std::free(memory);
}

} // namespace vx::os
