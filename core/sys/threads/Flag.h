#pragma once
// A flag over a platform event. Every flag's event is named, "Global\" followed by the name its
// owner gives or by a name unique to the process, thread and flag, so that other processes can
// be given access to it (ISecurableObject) and open it.
//
// Any thread may raise, lower or wait on a flag. A raised flag stays raised until a waiter
// consumes it (an automatic flag, one waiter) or it is lowered (a manual-reset flag).

#include "core/sys/threads/IFlag.h"
#include "core/sys/threads/Waitable.h"
#include "core/sys/win32/WinSecurableObject.h"
#include "os/Event.h"

#include <memory>
#include <string>

namespace vx::sys {

class Flag : public Waitable, public ISecurableObject, public IWaitableFlag {
public:
    // The platform event of a flag; its context is the event name given by the owner.
    class State : public Waitable::State, public win32::WinSecurableObject {
    public:
        // Creates or opens the event "Global\" + name (a generated unique name when empty). A flag
        // not initially raised is lowered at once, also when it opened an existing event. Throws
        // SystemError (code 10) when the event cannot be created.
        State(bool initiallyRaised, bool manualReset, const std::string& name);

        os::Handle getHandle() const override { return handle(); }

        // Set and reset the event; throw SystemError (code 10) with the platform's error when
        // it cannot be changed.
        void raise();
        void lower();

        // "VxEv" + process id + thread id + the counter's address + "_" + the counter, which
        // this call increments.
        static std::string makeUniqueEventName();

    protected:
        State(const char* loggerName, bool initiallyRaised, bool manualReset,
              const std::string& name);

    private:
        // Raises and lowers the event without finding it by its handle: the rings raise their
        // flags on every transition, often once per element. Gone before the event it switches,
        // which the base state closes.
        std::unique_ptr<os::EventSwitch> switch_;
    };

    Flag(bool initiallyRaised, bool manualReset);

    // Throw SystemError (code 10) with the platform's error when the event cannot be changed.
    void raise() override;
    void lower() override;
    IWaitable& getWaitable() override { return *this; }

    bool setAccess(const SecurityIdentifier& sid, bool allow, std::uint32_t kind) override;

protected:
    explicit Flag(std::unique_ptr<State> state);

private:
    std::unique_ptr<State> state_;
};

} // namespace vx::sys
