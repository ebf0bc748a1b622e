#pragma once
// Kernel-object handles: what events, pipes, shared memory and other platform objects are known
// by, closed with one call whatever they are.
//
// Each kind of platform handle of this layer (kernel handles here, registry keys in
// os/Registry.h, security identifiers and tokens in os/Security.h) points to a type of its own
// that is never defined, so that one kind cannot be passed, stored or closed as another; each
// kind also has a scoped owner that closes it once.

#include <cstdint>
#include <utility>

namespace vx::os {

struct HandleObject;
using Handle = HandleObject*;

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

// The single owner of one platform value: closes it when it goes or is replaced. `Traits` gives
// the value type, its empty value, whether a value is open and how it is closed.
template <class Traits> class ScopedOwner {
public:
    using Value = typename Traits::Value;

    ScopedOwner() = default;
    explicit ScopedOwner(Value value) : value_(value) {}
    ~ScopedOwner() { reset(); }
    ScopedOwner(const ScopedOwner&) = delete;
    ScopedOwner& operator=(const ScopedOwner&) = delete;
    ScopedOwner(ScopedOwner&& other) noexcept : value_(other.release()) {}
    ScopedOwner& operator=(ScopedOwner&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }

    Value get() const { return value_; }
    explicit operator bool() const { return Traits::isOpen(value_); }

    // Gives the value up without closing it.
    Value release() { return std::exchange(value_, Traits::none()); }
    // Closes the value held (if open) and takes the new one.
    void reset(Value value = Traits::none()) {
        const Value old = std::exchange(value_, value);
        if (Traits::isOpen(old))
            Traits::close(old);
    }
    // For the platform calls that hand a new value out through a reference: closes the value
    // held and lends the empty slot.
    Value& receive() {
        reset();
        return value_;
    }

private:
    Value value_ = Traits::none();
};

struct HandleTraits {
    using Value = Handle;
    static Value none() { return nullptr; }
    static bool isOpen(Value handle) { return isValidHandle(handle); }
    static void close(Value handle) { closeHandle(handle); }
};
using OwnedHandle = ScopedOwner<HandleTraits>;

} // namespace vx::os
