#pragma once
// The viewer provider's events on their way to the connection manager's thread. Unbounded, so
// that no event is ever dropped: a lost "not available" would keep a vanished viewer paired.
// Filled on the provider's thread, drained by the engine thread.

#include "core/dez/IViewerProvider.h"
#include "core/sys/threads/CriticalSection.h"
#include "core/sys/threads/Flag.h"

#include <deque>

namespace vx::dez::connectionManager {

class ProviderEventQueue : public sys::EventTemplate<ViewerProviderEvent>::Handler {
public:
    void handle(const sys::EventTemplate<ViewerProviderEvent>::Source* source,
                const ViewerProviderEvent& event) override;
    // The oldest event, removed; false when there is none.
    bool take(ViewerProviderEvent& event);
    // Raised exactly while events are queued.
    sys::IWaitable& notEmpty() { return notEmpty_; }

private:
    sys::CriticalSection lock_;
    std::deque<ViewerProviderEvent> events_;
    sys::Flag notEmpty_{false, true};
};

} // namespace vx::dez::connectionManager
