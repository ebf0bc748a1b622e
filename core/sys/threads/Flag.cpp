/*
 * Creates a named platform event and raises or lowers it for its flag. The state's constructor
 * opens the event first and then builds the switch on its handle; raising and lowering go through
 * that switch, while waits use the handle through Waitable. Flag itself only forwards to the state
 * it owns.
 */
#include "core/sys/threads/Flag.h"

#include "core/sys/errors/Exceptions.h"
#include "core/sys/text/StringUtils.h"
#include "core/sys/threads/CriticalSection.h"
#include "os/Error.h"
#include "os/Thread.h"

#include <cstdint>

namespace vx::sys {

namespace {

// Constructed on first use, so a flag built during another file's static initialisation still
// finds a working lock.
CriticalSection& nameCounterLock() {
    static CriticalSection lock;
    return lock;
}

std::int32_t nameCounter = 0;

} // namespace

Flag::State::State(bool initiallyRaised, bool manualReset, const std::string& name)
    : State("Flag::State", initiallyRaised, manualReset, name) {}

Flag::State::State(const char* loggerName, bool initiallyRaised, bool manualReset,
                   const std::string& name)
    : Logged(loggerName, name) {
    const std::string eventName =
        std::string("Global\\") + (name.empty() ? makeUniqueEventName() : name);
    handle_.reset(os::createEvent(manualReset, initiallyRaised, eventName));
    if (handle_.get() == nullptr)
        throw SystemError(PlatformCallFailed, os::lastError());
    switch_ = os::makeEventSwitch(handle_.get());
    // An event that existed already keeps its state; a flag that starts lowered must be lowered.
    if (!initiallyRaised)
        switch_->reset();
}

std::string Flag::State::makeUniqueEventName() {
    // Only the increment needs the lock: two threads naming flags at once get different counters,
    // say 4 and 5, and format their names outside it.
    std::int32_t counter = 0;
    {
        ScopedLock lock(nameCounterLock());
        counter = nameCounter++;
    }
    return formatString("VxEv%d%d%p_%d", static_cast<int>(os::currentProcessId()),
                        static_cast<int>(os::currentThreadId()), static_cast<void*>(&nameCounter),
                        static_cast<int>(counter));
}

Flag::Flag(bool initiallyRaised, bool manualReset)
    : Flag(std::make_unique<State>(initiallyRaised, manualReset, std::string())) {}

// The base is initialised before state_, so it takes the raw pointer before the move empties the
// parameter.
Flag::Flag(std::unique_ptr<State> state) : Waitable(state.get()), state_(std::move(state)) {}

void Flag::State::raise() {
    if (!switch_->set())
        throw SystemError(PlatformCallFailed, os::lastError());
}

void Flag::State::lower() {
    if (!switch_->reset())
        throw SystemError(PlatformCallFailed, os::lastError());
}

void Flag::raise() {
    state_->raise();
}

void Flag::lower() {
    state_->lower();
}

bool Flag::setAccess(const SecurityIdentifier& sid, bool allow, std::uint32_t kind) {
    return state_->setAccess(sid, allow, kind);
}

} // namespace vx::sys
