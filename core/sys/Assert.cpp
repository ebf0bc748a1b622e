#include "core/sys/Assert.h"

#include "core/sys/assert/AssertHandlers.h"
#include "core/sys/assert/AssertRecorder.h"

namespace vx::sys {

// The chain is built anew for every failure, so a changed setting takes effect at the next one.
void assertFailed(const std::wstring& expression, const std::wstring& file, std::uint32_t line) {
    assertion::recordFailure(&expression, file, line);
    assertion::buildAssertChain(assertBehaviour())->fail(expression, file, line);
}

void assertFailed(const std::wstring& file, std::uint32_t line) {
    assertion::recordFailure(nullptr, file, line);
    assertion::buildAssertChain(assertBehaviour())->fail(file, line);
}

} // namespace vx::sys
