#include "core/sys/assert/Assert.h"

#include "core/sys/assert/AssertHandlers.h"
#include "core/sys/assert/AssertObserver.h"

#include <mutex>

namespace vx::sys {
namespace {

constexpr int LogOnlyBehaviour = 1;

std::mutex& observerLock() {
    static std::mutex lock;
    return lock;
}

assertion::AssertObserver*& currentObserver() {
    static assertion::AssertObserver* observer = nullptr;
    return observer;
}

// Tells the observer, if any, and answers the behaviour this failure gets.
int observeFailure(const std::wstring* expression, const std::wstring& file, std::uint32_t line) {
    {
        std::lock_guard guard(observerLock());
        if (assertion::AssertObserver* observer = currentObserver()) {
            observer->failed(expression, file, line);
            return LogOnlyBehaviour;
        }
    }
    return assertBehaviour();
}

} // namespace

assertion::AssertObserver* assertion::setAssertObserver(AssertObserver* observer) {
    std::lock_guard guard(observerLock());
    AssertObserver* previous = currentObserver();
    currentObserver() = observer;
    return previous;
}

// The chain is built anew for every failure, so a changed setting takes effect at the next one.
void assertFailed(const std::wstring& expression, const std::wstring& file, std::uint32_t line) {
    assertion::buildAssertChain(observeFailure(&expression, file, line))
        ->fail(expression, file, line);
}

void assertFailed(const std::wstring& file, std::uint32_t line) {
    assertion::buildAssertChain(observeFailure(nullptr, file, line))->fail(file, line);
}

} // namespace vx::sys
