/*
 * Passes commands from posting threads to the draining thread, oldest first. post appends under
 * the lock and raises the flag; runOne takes a command out under the lock but executes it after
 * release, so a running command can post to the same queue and runAll will pick that up.
 */
#include "core/sys/engines/CommandQueue.h"

#include "core/sys/assert/Assert.h"

#include <exception>

namespace vx::sys {

CommandQueue::CommandQueue(const std::string& context) : Logger::Logged("CommandQueue", context) {}

std::unique_ptr<CommandQueue> CommandQueue::create(const std::string& context) {
    return std::make_unique<CommandQueue>(context);
}

CommandQueue::~CommandQueue() {
    bool dropped = false;
    {
        ScopedLock lock(lock_);
        if (!commands_.empty()) {
            dropped = true;
            if (std::uncaught_exceptions() > 0)
                VX_LOG(Logger::Error) << "destroyed while an exception propagates";
            for (const auto& command : commands_)
                VX_LOG(Logger::Error) << "dropping " << command->getFullName() << " unrun";
            commands_.clear();
        }
    }
    // Raised after the block above has released the lock, so the assertion handling does not run
    // while holding it.
    if (dropped)
        VX_ASSERT_FAILED("command queue destroyed with commands queued");
}

void CommandQueue::post(std::shared_ptr<Command> command) {
    ScopedLock lock(lock_);
    if (closed_) {
        VX_LOG(Logger::Warn) << "closed: dropping " << command->getFullName();
        return;
    }
    VX_LOG(Logger::Verbose) << commands_.size() << " queued, posting " << command->getFullName();
    commands_.push_back(std::move(command));
    posted_.raise();
}

bool CommandQueue::isEmpty() const {
    ScopedLock lock(lock_);
    return commands_.empty();
}

bool CommandQueue::runOne() {
    std::shared_ptr<Command> command;
    {
        ScopedLock lock(lock_);
        if (commands_.empty())
            return false;
        // The local pointer keeps the command alive while it runs, whatever the poster does with
        // its own.
        command = std::move(commands_.front());
        commands_.pop_front();
    }
    VX_LOG(Logger::Verbose) << "running " << command->getFullName();
    command->execute();
    return true;
}

void CommandQueue::runAll() {
    // An exception from a command ends the loop and leaves the later commands queued.
    while (runOne()) {
    }
}

void CommandQueue::close() {
    ScopedLock lock(lock_);
    closed_ = true;
}

} // namespace vx::sys
