#pragma once
// Unbounded queues of commands, for threads that mix commands with other work.

#include "core/sys/engines/Command.h"
#include "core/sys/threads/IWaitable.h"

#include <memory>

namespace vx::sys {

// What posters hold of a queue; any thread may post.
class ICommandQueueWriter {
public:
    virtual ~ICommandQueueWriter() = default;
    virtual void post(std::shared_ptr<Command> command) = 0;
};

// The owner's side, for the one thread that drains the queue.
class ICommandQueue {
public:
    virtual ~ICommandQueue() = default;
    virtual ICommandQueueWriter* getWriter() = 0;
    // Raised on every post; it lowers itself when a wait on it succeeds.
    virtual IWaitable& getWaitable() = 0;
    virtual bool isEmpty() const = 0;
    // Runs the oldest command outside the queue's lock; false when none is queued. An exception
    // from the command reaches the caller, the command having left the queue.
    virtual bool runOne() = 0;
    // Runs commands until none is left, also those posted meanwhile.
    virtual void runAll() = 0;
    // Later posts are dropped; queued commands still run.
    virtual void close() = 0;
};

} // namespace vx::sys
