#pragma once
// Owns one Win32 handle and closes it when it goes.

#include "os/Handle.h"

namespace vx::sys::win32 {

class ScopedHandle {
public:
    explicit ScopedHandle(os::Handle handle = nullptr) : handle_(handle) {}
    ~ScopedHandle();
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    ScopedHandle(ScopedHandle&& other) noexcept : handle_(other.release()) {}
    ScopedHandle& operator=(ScopedHandle&& other) noexcept;

    os::Handle get() const { return handle_; }
    bool isValid() const { return os::isValidHandle(handle_); }
    // Gives up ownership without closing.
    os::Handle release();
    // Closes the handle held (when valid) and takes another.
    void reset(os::Handle handle = nullptr);

private:
    os::Handle handle_;
};

} // namespace vx::sys::win32
