#pragma once
// The seam through which a test watches the assertion handler: an installed observer sees every
// failure, from any thread, and while one is installed every failure is logged only (no box, no
// dump, no abort), whatever "AssertBehaviour" says.

#include <cstdint>
#include <string>

namespace vx::sys::assertion {

class AssertObserver {
public:
    virtual ~AssertObserver() = default;
    // expression is null when the failure was reported without one. Called under the
    // observer's lock: it must not report a failure itself.
    virtual void failed(const std::wstring* expression, const std::wstring& file,
                        std::uint32_t line) = 0;
};

// Installs the observer (null removes it) and returns the one it replaces.
AssertObserver* setAssertObserver(AssertObserver* observer);

} // namespace vx::sys::assertion
