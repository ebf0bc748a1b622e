/*
 * Registers a handler only once its callback and waitable are assigned, and removes it before the
 * callback is cleared, so the dispatcher works with a complete handler; without a dispatcher both
 * steps are skipped.
 */
#include "core/sys/engines/AutoEventHandler.h"

#include "core/sys/assert/Assert.h"

namespace vx::sys {

AutoEventHandler::AutoEventHandler(IEventDispatcher* dispatcher, std::function<void()> onSignal,
                                   IWaitable* signalled)
    : dispatcher_(dispatcher) {
    callback = std::move(onSignal);
    waitable = signalled;
    if (dispatcher_ == nullptr) {
        VX_ASSERT_FAILED("dispatcher != nullptr");
        return;
    }
    dispatcher_->addHandler(this);
}

AutoEventHandler::~AutoEventHandler() {
    if (dispatcher_ != nullptr)
        dispatcher_->removeHandler(this);
    callback = nullptr;
}

} // namespace vx::sys
