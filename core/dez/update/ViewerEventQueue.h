#pragma once
// The engine's queue of viewer events: any number of viewer threads add, the engine thread
// reads. 100 events are held; beyond that, ordinary events are dropped, but the event that ends
// a viewer's frame (done, aborted, skipped) is never lost: each viewer's latest one waits in a
// reserve of one entry per viewer, so that a full queue cannot leave the canvas waiting for an
// answer that was thrown away.

#include "core/dez/update/UpdateEngineTypes.h"
#include "core/sys/libutils/event/EventTemplate.h"
#include "core/sys/threads/AutoFlag.h"
#include "core/sys/threads/CriticalSection.h"

#include <cstddef>
#include <deque>
#include <map>

namespace vx::dez::update {

class ViewerEventQueue : public sys::EventTemplate<canvasViewer::Event>::Handler {
public:
    using Source = sys::EventTemplate<canvasViewer::Event>::Source;
    static constexpr std::size_t Capacity = 100;

    struct Entry {
        const Source* source = nullptr;
        canvasViewer::Event event;
    };

    // Any thread, inside the raising viewer's source lock; takes only the queue's own lock.
    void handle(const Source* source, const canvasViewer::Event& event) override;

    // Engine thread: the oldest event, the reserve after the queue; false when there is none.
    bool take(Entry& entry);
    // Drops every event of a viewer that is leaving.
    void forget(const Source* source);

    // Raised when an event arrives.
    sys::IWaitable& getNotEmptyWaitable() { return arrived_; }

private:
    // The tests' view of whether anything waits.
    friend struct ViewerEventQueueTestAccess;

    bool isEmpty() const;

    mutable sys::CriticalSection lock_;
    std::deque<Entry> queue_;
    std::map<const Source*, canvasViewer::Event> reserve_;
    sys::AutoFlag arrived_{false};
};

} // namespace vx::dez::update
