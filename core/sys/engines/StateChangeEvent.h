#pragma once

namespace vx::sys {

// A state machine's move from one state to another.
template <class State> struct StateChangeEvent {
    State previous{};
    State current{};
};

} // namespace vx::sys
