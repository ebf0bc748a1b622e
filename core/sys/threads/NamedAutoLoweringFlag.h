#pragma once
// An automatically lowering flag over the event "Global\" + a given name: every process that
// constructs one with the same name shares one event.

#include "core/sys/threads/Flag.h"

#include <memory>
#include <string>

namespace vx::sys {

class NamedAutoLoweringFlag : public Waitable, public IWaitableFlag {
public:
    class State : public Flag::State {
    public:
        State(const std::string& name, bool initiallyRaised);
    };

    // A flag not initially raised lowers the shared event, also when another process holds it.
    NamedAutoLoweringFlag(const std::string& name, bool initiallyRaised);

    void raise() override;
    void lower() override;
    IWaitable& getWaitable() override { return *this; }

private:
    explicit NamedAutoLoweringFlag(std::unique_ptr<State> state);

    std::unique_ptr<State> state_;
};

} // namespace vx::sys
