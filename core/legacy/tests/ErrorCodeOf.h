#pragma once
// The code of the sys::ErrorCodeException that a call throws, which is how the first-generation
// layers report their failures.

#include "core/sys/errors/Exceptions.h"

#include <cstdint>

namespace vx::nazo::test {

// The thrown exception's code; 0 when the call returns.
template <class F> std::int32_t errorCodeOf(F&& f) {
    try {
        f();
    } catch (const sys::ErrorCodeException& e) {
        return e.getCode();
    }
    return 0;
}

} // namespace vx::nazo::test
