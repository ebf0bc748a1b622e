#pragma once
// Runs commands on one dedicated thread as if they were plain calls: the caller blocks until its
// command has run, and an exception the command throws is thrown again on the caller's thread.
// Any number of threads may invoke; one call at a time enters the ring. A command must not
// invoke the same invoker: its caller holds the lock the command would wait for.

#include "core/sys/engines/Command.h"
#include "core/sys/engines/ThreadEngine.h"
#include "core/sys/threads/CriticalSection.h"

#include <cstdint>
#include <exception>

namespace vx::sys {

struct CommandInvokerTypes {
    // The record the ring carries.
    struct EngineCommand {
        enum Type : std::int32_t { Execute = 0, Stop = 1 };
        std::int32_t type = Execute;
        // Not owned; null for Stop.
        Command* command = nullptr;
        // The caller's holder of what the command threw; null for Stop.
        std::exception_ptr* error = nullptr;
    };

    enum State : std::uint32_t { Initial = 0, Running = 1, Stopping = 2, Stopped = 3 };

    // The invoker publishes no events.
    struct Event {};
};

class CommandInvoker
    : public CommandInvokerTypes,
      public ThreadEngine<CommandInvokerTypes::EngineCommand, CommandInvokerTypes::Event,
                          CommandInvokerTypes::State, 10> {
public:
    class Engine : public ThreadEngine::Engine {
    public:
        Engine();

    protected:
        void run() override;

    private:
        // Carries out the queued commands until the ring is empty (true) or the stop command is
        // next (false); a record leaves the ring only after its command has run.
        bool processCommands();
    };

    class Controller : public ThreadEngine::Controller {
    public:
        // Starts the engine thread.
        Controller();
        // Stops the engine; commands queued behind the stop are dropped unrun.
        ~Controller() override;

        // Runs the command on the engine thread and returns when it has run, throwing what the
        // command threw.
        void invoke(Command& command);

        // The engine's state changes, for tests and diagnostics.
        using ThreadEngine::Controller::takeStateEvent;

    private:
        CriticalSection lock_;
    };
};

} // namespace vx::sys
