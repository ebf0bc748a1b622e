#pragma once
// Commands made of function objects.

#include "core/sys/engines/Command.h"
#include "core/sys/threads/AutoFlag.h"

#include <functional>
#include <memory>

namespace vx::sys {

// Runs a function object; an empty one throws std::bad_function_call.
class FunctorCommand : public Command {
public:
    explicit FunctorCommand(std::function<void()> function);
    static std::shared_ptr<FunctorCommand> create(std::function<void()> function);

    void execute() override;

private:
    std::function<void()> function_;
};

using CommandFunctor = FunctorCommand;

// Runs the function, then raises its flag, so that the poster can wait until it has run.
class SyncCommandFunctor : public FunctorCommand {
public:
    explicit SyncCommandFunctor(std::function<void()> function);

    void execute() override;
    // Raised once the function has returned (or thrown).
    IWaitable& getDone() { return done_; }

private:
    AutoFlag done_{false};
};

} // namespace vx::sys
