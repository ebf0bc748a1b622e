/*
 * Runs a caller's command on the engine thread by passing pointers through the ring. invoke queues
 * the command with the address of a local exception holder, then waits for the ring to empty. The
 * engine executes the command, stores what it threw and only then removes the record, so an empty
 * ring tells the caller that the result is ready to read.
 */
#include "core/sys/engines/CommandInvoker.h"

#include "core/sys/assert/Assert.h"

namespace vx::sys {

CommandInvoker::Engine::Engine() : Logger::Logged("CommandInvokerEngine") {}

void CommandInvoker::Engine::run() {
    setState(Running);
    try {
        while (true) {
            waitForCommand(WaitForever, DefaultSlice);
            if (!processCommands())
                break;
        }
        setState(Stopping);
        // The stop record is still first in the ring, because processCommands returns without
        // removing it; this loop drops it together with whatever was queued behind it.
        while (!ring().isEmpty())
            ring().Remove();
    } catch (...) {
        setState(Stopped);
        throw;
    }
    setState(Stopped);
}

bool CommandInvoker::Engine::processCommands() {
    while (!ring().isEmpty()) {
        // Refers to the slot inside the ring, so it must not be used after Remove.
        EngineCommand& record = ring().getFirst();
        if (record.type == EngineCommand::Stop)
            return false;
        if (record.type != EngineCommand::Execute)
            VX_ASSERT_FAILED("engine command type is execute or stop");
        try {
            if (record.command != nullptr)
                record.command->execute();
        } catch (...) {
            // A queued command has nobody to give its failure to: the line is all of it.
            if (record.error != nullptr)
                *record.error = std::current_exception();
            else
                VX_LOG(Logger::Error) << "a queued command failed: " << describeCurrentException();
        }
        ring().Remove();
    }
    return true;
}

CommandInvoker::Controller::Controller()
    : Logger::Logged("CommandInvokerController"), ThreadEngine::Controller(
                                                      std::make_unique<Engine>()) {}

CommandInvoker::Controller::~Controller() {
    stopEngine(EngineCommand{EngineCommand::Stop, nullptr, nullptr});
}

void CommandInvoker::Controller::invoke(Command& command) {
    ScopedLock lock(lock_);
    std::exception_ptr error;
    sendCommand(EngineCommand{EngineCommand::Execute, &command, &error}, WaitForever, DefaultSlice);
    waitControlFifoEmpty(WaitForever, DefaultSlice);
    if (error)
        std::rethrow_exception(error);
}

} // namespace vx::sys
