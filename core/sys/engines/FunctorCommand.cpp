/*
 * Wraps function objects as commands. The synchronous variant runs the base execute under a local
 * guard whose destructor raises the done flag, also during unwinding, and the exception still
 * reaches the caller of execute.
 */
#include "core/sys/engines/FunctorCommand.h"

namespace vx::sys {

FunctorCommand::FunctorCommand(std::function<void()> function) : function_(std::move(function)) {
    setName("FunctorCommand");
}

std::shared_ptr<FunctorCommand> FunctorCommand::create(std::function<void()> function) {
    return std::make_shared<FunctorCommand>(std::move(function));
}

void FunctorCommand::execute() {
    function_();
}

SyncCommandFunctor::SyncCommandFunctor(std::function<void()> function)
    : FunctorCommand(std::move(function)) {
    // Replaces the name the base constructor has just set.
    setName("SyncCommandFunctor");
}

void SyncCommandFunctor::execute() {
    // Raised also when the function throws: the poster waits without limit.
    struct RaiseOnExit {
        AutoFlag& flag;
        ~RaiseOnExit() { flag.raise(); }
    } raise{done_};
    FunctorCommand::execute();
}

} // namespace vx::sys
