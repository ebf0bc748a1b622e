/*
 * Collects assertion failures by installing itself as the observer on construction and putting the
 * one it replaced back on destruction, so nested recorders must end in reverse order of their
 * making. Failures can arrive from any thread, hence the lock around every use of the list.
 */
#include "core/sys/assert/AssertRecorder.h"

#include "core/sys/text/StringUtils.h"

namespace vx::sys::assertion {

AssertRecorder::AssertRecorder() : hidden_(setAssertObserver(this)) {}

AssertRecorder::~AssertRecorder() {
    setAssertObserver(hidden_);
}

std::vector<RecordedFailure> AssertRecorder::failures() const {
    std::lock_guard guard(lock_);
    return failures_;
}

std::size_t AssertRecorder::count() const {
    std::lock_guard guard(lock_);
    return failures_.size();
}

void AssertRecorder::clear() {
    std::lock_guard guard(lock_);
    failures_.clear();
}

void AssertRecorder::failed(const std::wstring* expression, const std::wstring& file,
                            std::uint32_t line) {
    std::lock_guard guard(lock_);
    failures_.push_back(
        {expression != nullptr ? toNarrow(*expression) : std::string(), toNarrow(file), line});
}

} // namespace vx::sys::assertion
