#pragma once
// An error code kept as a state machine's state: 0 means no error, and the first error sticks
// unless a later one is forced.

#include "core/sys/engines/StateMachine.h"

#include <cstdint>

namespace vx::sys {

class ErrorState : public StateMachine<std::uint32_t> {
public:
    std::uint32_t getError() const { return getState(); }

    void setError(std::uint32_t code, bool force) {
        if ((!force && getState() != 0) || code == getState())
            return;
        if (code == 0)
            VX_LOG(Logger::Info) << "error cleared";
        else
            VX_LOG(Logger::Error) << "error " << code;
        setState(code);
    }
};

} // namespace vx::sys
