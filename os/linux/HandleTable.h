#pragma once
// The Linux backend's handle table: every kernel object the backend models is registered here and
// known to callers only by its handle, as on Windows. An object lives while a handle or a backend
// reference holds it.

#include "os/Handle.h"

#include <memory>
#include <string>

namespace vx::os::linux_backend {

class KernelObject {
public:
    virtual ~KernelObject() = default;
    // A handle of the object was closed; the object may live on in other references.
    virtual void handleClosed() {
    } // The name under which the access-list model keeps the object's list, so that every handle of
    // one file sees the same list; empty for objects whose list belongs to their handle.
    virtual std::string securityName() const { return {}; }
};

// A new handle for the object.
Handle registerHandle(std::shared_ptr<KernelObject> object);

// The object behind a handle, or null (lastError 6) when the handle is not open.
std::shared_ptr<KernelObject> lookupHandle(Handle handle);

template <class Object> std::shared_ptr<Object> lookupHandleAs(Handle handle) {
    return std::dynamic_pointer_cast<Object>(lookupHandle(handle));
}

// Registry keys and tokens are entries of the same table under handle types of their own: the
// value of one is the table handle of its entry.
template <class Typed> Handle tableHandle(Typed* typed) {
    return reinterpret_cast<Handle>(typed);
}
template <class Typed> Typed* typedHandle(Handle handle) {
    return reinterpret_cast<Typed*>(handle);
}

} // namespace vx::os::linux_backend
