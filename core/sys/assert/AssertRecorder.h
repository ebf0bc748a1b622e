#pragma once
// Test hook of the assertion handler: the failures reported while a recorder lives. Only tests
// make a recorder; assertFailed tells the living one, if any, about every failure.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vx::sys::assertion {

struct RecordedFailure {
    std::string expression; // empty when the failure was reported without one
    std::string file;
    std::uint32_t line = 0;
};

class AssertRecorder {
public:
    // Also makes every failure log only from now on: writes "AssertBehaviour" = "1" into the
    // machine's "VextrelManager" group of the current system root. A recorder made while another
    // lives hides it until destroyed.
    AssertRecorder();
    ~AssertRecorder();
    AssertRecorder(const AssertRecorder&) = delete;
    AssertRecorder& operator=(const AssertRecorder&) = delete;

    // The failures since construction or clear(), oldest first.
    std::vector<RecordedFailure> failures() const;
    std::size_t count() const;
    void clear();

private:
    friend void recordFailure(const std::wstring* expression, const std::wstring& file,
                              std::uint32_t line);

    AssertRecorder* hidden_;
    std::vector<RecordedFailure> failures_;
};

// Called by assertFailed for every failure, from any thread.
void recordFailure(const std::wstring* expression, const std::wstring& file, std::uint32_t line);

} // namespace vx::sys::assertion
