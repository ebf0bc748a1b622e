#pragma once
// Kernel-object handles: what events, pipes, shared memory and other platform objects are known
// by, closed with one call whatever they are.

#include <cstdint>

namespace vx::os {

using Handle = void*;

// The platform's invalid-handle value (all bits set).
inline Handle invalidHandle() {
    return reinterpret_cast<Handle>(~std::uintptr_t(0));
}

// Neither null nor the invalid-handle value.
inline bool isValidHandle(Handle handle) {
    return handle != nullptr && handle != invalidHandle();
}

// CloseHandle: false (lastError 6) for a handle that is not open.
bool closeHandle(Handle handle);

} // namespace vx::os
