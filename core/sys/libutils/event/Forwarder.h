#pragma once
// Re-publishing: events of one source passed on as events of another.

#include "core/sys/libutils/event/EventTemplate.h"

namespace vx::sys {

// A source (Base is or derives from EventTemplate<E>::Source) that passes every event it
// handles on to its own handlers, with itself as the source.
template <class Base, class E>
class DeriveAndForwardEvent : public Base, public EventTemplate<E>::Handler {
public:
    using Base::Base;

    void handle(const typename EventTemplate<E>::Source*, const E& event) override {
        this->notify(event);
    }
};

// Forwards the events of one upstream source (not owned; may be null), from construction to
// destruction.
template <class E>
class Forwarder : public DeriveAndForwardEvent<typename EventTemplate<E>::Source, E> {
public:
    explicit Forwarder(typename EventTemplate<E>::Source* upstream) : upstream_(upstream) {
        if (upstream_ != nullptr)
            this->subscribe(upstream_);
    }
    ~Forwarder() override {
        if (upstream_ != nullptr)
            this->unsubscribe(upstream_);
    }

private:
    typename EventTemplate<E>::Source* upstream_;
};

} // namespace vx::sys
