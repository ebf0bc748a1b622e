#pragma once
// The state of an engine thread, published as typed events on every change.

#include "core/sys/engines/StateChangeEvent.h"
#include "core/sys/libutils/event/EventTemplate.h"
#include "core/sys/logger/Logged.h"

namespace vx::sys {

template <class State>
class StateMachine : public virtual Logger::Logged,
                     public EventTemplate<StateChangeEvent<State>>::Source {
public:
    // Logs under the identity of the object it is part of (Logged is a virtual base, named by
    // the most derived class).
    StateMachine() = default;

    State getState() const { return state_; }

    // Called on the thread that owns the state. A change is published to the handlers on the
    // calling thread, under the source's lock; setting the current state publishes nothing.
    void setState(State state) {
        if (state == state_)
            return;
        VX_LOG(Logger::Verbose) << "state " << static_cast<long long>(state_) << " -> "
                                << static_cast<long long>(state);
        const StateChangeEvent<State> event{state_, state};
        state_ = state;
        this->notify(event);
    }

private:
    State state_{};
};

} // namespace vx::sys
