/*
 * A named flag kept in an operating system event: raising sets the event, lowering resets it, and
 * waiting goes through the Waitable base, which refers to the same state. A failed system call
 * becomes a SystemError with the system's error code.
 */
#include "core/sys/NamedAutoLoweringFlag.h"

#include "core/sys/Exceptions.h"
#include "os/Error.h"
#include "os/Event.h"

namespace vx::sys {

NamedAutoLoweringFlag::State::State(const std::string& name, bool initiallyRaised)
    : Logged("NamedAutoLoweringFlag::State", name), Flag::State("NamedAutoLoweringFlag::State",
                                                                initiallyRaised, false, name) {}

NamedAutoLoweringFlag::NamedAutoLoweringFlag(const std::string& name, bool initiallyRaised)
    : NamedAutoLoweringFlag(std::make_unique<State>(name, initiallyRaised)) {}

// The base is initialised before the member, so the pointer is read while the parameter still owns
// the state.
NamedAutoLoweringFlag::NamedAutoLoweringFlag(std::unique_ptr<State> state)
    : Waitable(state.get()), state_(std::move(state)) {}

void NamedAutoLoweringFlag::raise() {
    if (!os::setEvent(state_->handle()))
        throw SystemError(10, os::lastError());
}

void NamedAutoLoweringFlag::lower() {
    if (!os::resetEvent(state_->handle()))
        throw SystemError(10, os::lastError());
}

} // namespace vx::sys
