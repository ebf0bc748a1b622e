/*
 * Closes the held handle on destruction, on reset and when another is moved in, while release
 * gives it up unclosed.
 */
#include "core/sys/win32/ScopedHandle.h"

namespace vx::sys::win32 {

ScopedHandle::~ScopedHandle() {
    reset();
}

ScopedHandle& ScopedHandle::operator=(ScopedHandle&& other) noexcept {
    if (this != &other)
        reset(other.release());
    return *this;
}

os::Handle ScopedHandle::release() {
    os::Handle handle = handle_;
    handle_ = nullptr;
    return handle;
}

// The new handle must not be the one already held, which is closed first.
void ScopedHandle::reset(os::Handle handle) {
    if (os::isValidHandle(handle_))
        os::closeHandle(handle_);
    handle_ = handle;
}

} // namespace vx::sys::win32
