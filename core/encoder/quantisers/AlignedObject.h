#pragma once
// Heap placement for objects that hold vector lanes: allocated with the alignment their loads
// need, through the core's aligned allocator.

#include "core/sys/memory/AlignedMemory.h"

#include <cstddef>
#include <new>

namespace vx::nazo::vx3::encoder {

template <std::size_t Alignment> struct AlignedObject {
    static void* operator new(std::size_t size) {
        void* memory = sys::alignedMalloc(size, Alignment);
        if (memory == nullptr)
            throw std::bad_alloc();
        return memory;
    }
    static void* operator new(std::size_t size, std::align_val_t) { return operator new(size); }
    static void operator delete(void* memory) noexcept { sys::alignedFree(memory); }
    static void operator delete(void* memory, std::align_val_t) noexcept {
        sys::alignedFree(memory);
    }
};

} // namespace vx::nazo::vx3::encoder
