#pragma once
// Queued delivery of typed events: a handler that wraps each event, with its source, in a tagged
// value (tag 1) and queues it for the thread that reads the fifo. An event that finds the fifo
// full is dropped, so a stalled reader holds at most N events.
//
// Written under the fifo's lock by any number of publishers, read by one thread: it waits on
// getNotEmptyWaitable() and takes events with take<Value>(). Unsubscribe the fifo before it is
// destroyed; its destructor deletes the events still queued.

#include "core/sys/libutils/event/EventTemplate.h"
#include "core/sys/threads/TaggedValueFifo.h"

#include <memory>
#include <utility>

namespace vx::sys {

template <std::uint32_t N> class EventFifo : public TaggedValueFifo<N> {};

template <class E, std::uint32_t N>
class EventFifoType1 : public virtual EventFifo<N>, public EventTemplate<E>::Handler {
public:
    using Source = typename EventTemplate<E>::Source;
    using Value = TaggedValue<std::pair<const Source*, E>, 1>;

    void handle(const Source* source, const E& event) override {
        this->add(std::make_unique<Value>(std::make_pair(source, event)));
    }
};

template <class E, std::uint32_t N>
class EventFifo1 : public EventFifoType1<E, N>, public virtual EventFifo<N> {};

} // namespace vx::sys
