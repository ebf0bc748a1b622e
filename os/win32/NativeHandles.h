#pragma once
// The Windows backend's passage between this layer's handle kinds and the platform's own types:
// every kind is the platform's value under a type of its own, so a cast changes nothing but the
// type.

#include "os/Handle.h"
#include "os/Registry.h"
#include "os/Security.h"

#include <windows.h>

namespace vx::os::win32_backend {

inline Handle handleOf(HANDLE handle) {
    return static_cast<Handle>(handle);
}
inline HKEY nativeKey(registry::Key key) {
    return reinterpret_cast<HKEY>(key);
}
inline registry::Key keyOf(HKEY key) {
    return reinterpret_cast<registry::Key>(key);
}
inline PSID nativeSid(security::ConstSid sid) {
    return const_cast<void*>(static_cast<const void*>(sid));
}
inline security::Sid sidOf(void* sid) {
    return static_cast<security::Sid>(sid);
}
inline security::Token tokenOf(HANDLE token) {
    return static_cast<security::Token>(token);
}

} // namespace vx::os::win32_backend
