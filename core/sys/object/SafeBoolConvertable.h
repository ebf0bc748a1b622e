#pragma once

namespace vx::sys {

// Lets an object be tested as a boolean (if (library) ...) through its isValid().
template <class Derived> class SafeBoolConvertable {
public:
    explicit operator bool() const { return static_cast<const Derived*>(this)->isValid(); }

protected:
    ~SafeBoolConvertable() = default;
};

} // namespace vx::sys
