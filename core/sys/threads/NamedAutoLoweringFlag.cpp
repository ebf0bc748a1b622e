/*
 * Gives Flag's event state a caller-chosen name and fixed automatic reset, then forwards raising
 * and lowering to it.
 */
#include "core/sys/threads/NamedAutoLoweringFlag.h"

namespace vx::sys {

// Logged is a virtual base, so this most derived class must initialise it; the initialiser in
// Flag::State is skipped here.
NamedAutoLoweringFlag::State::State(const std::string& name, bool initiallyRaised)
    : Logged("NamedAutoLoweringFlag::State", name), Flag::State("NamedAutoLoweringFlag::State",
                                                                initiallyRaised, false, name) {}

NamedAutoLoweringFlag::NamedAutoLoweringFlag(const std::string& name, bool initiallyRaised)
    : NamedAutoLoweringFlag(std::make_unique<State>(name, initiallyRaised)) {}

NamedAutoLoweringFlag::NamedAutoLoweringFlag(std::unique_ptr<State> state)
    : Waitable(state.get()), state_(std::move(state)) {}

void NamedAutoLoweringFlag::raise() {
    state_->raise();
}

void NamedAutoLoweringFlag::lower() {
    state_->lower();
}

} // namespace vx::sys
