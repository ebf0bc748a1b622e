#pragma once
// Owns one Win32 handle and closes it when it goes: the kernel handles' one owner
// (os::OwnedHandle), with the validity test that Win32 callers ask of it.

#include "os/Handle.h"

namespace vx::sys::win32 {

class ScopedHandle : public os::OwnedHandle {
public:
    using os::OwnedHandle::OwnedHandle;

    bool isValid() const { return static_cast<bool>(*this); }
};

} // namespace vx::sys::win32
