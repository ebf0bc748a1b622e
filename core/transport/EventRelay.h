#pragma once
// Passes every event of one source on as an event of another, from construction to destruction:
// how streams, writers and sink writers raise again the flush events of what they sit on.

#include "core/sys/libutils/event/EventTemplate.h"

namespace vx::nazo::vx3::transport {

template <class E> class EventRelay : public sys::EventTemplate<E>::Handler {
public:
    // Neither source is owned; both must outlive the relay. A null upstream relays nothing.
    EventRelay(typename sys::EventTemplate<E>::Source* upstream,
               typename sys::EventTemplate<E>::Source& target)
        : upstream_(upstream), target_(target) {
        if (upstream_ != nullptr)
            upstream_->addHandler(this);
    }
    ~EventRelay() override {
        if (upstream_ != nullptr)
            upstream_->removeHandler(this);
    }
    EventRelay(const EventRelay&) = delete;
    EventRelay& operator=(const EventRelay&) = delete;

    void handle(const typename sys::EventTemplate<E>::Source*, const E& event) override {
        target_.notify(event);
    }

private:
    typename sys::EventTemplate<E>::Source* upstream_;
    typename sys::EventTemplate<E>::Source& target_;
};

} // namespace vx::nazo::vx3::transport
