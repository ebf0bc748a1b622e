#pragma once
// Test support: the assertion failures reported while a recorder lives, which are logged only
// meanwhile. A recorder made while another lives hides it until destroyed. Part of the
// test-support library; never linked into a deliverable.

#include "core/sys/assert/AssertObserver.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace vx::sys::assertion {

struct RecordedFailure {
    std::string expression; // empty when the failure was reported without one
    std::string file;
    std::uint32_t line = 0;
};

class AssertRecorder : private AssertObserver {
public:
    AssertRecorder();
    ~AssertRecorder() override;
    AssertRecorder(const AssertRecorder&) = delete;
    AssertRecorder& operator=(const AssertRecorder&) = delete;

    // The failures since construction or clear(), oldest first.
    std::vector<RecordedFailure> failures() const;
    std::size_t count() const;
    void clear();

private:
    void failed(const std::wstring* expression, const std::wstring& file,
                std::uint32_t line) override;

    AssertObserver* hidden_;
    mutable std::mutex lock_;
    std::vector<RecordedFailure> failures_;
};

} // namespace vx::sys::assertion
