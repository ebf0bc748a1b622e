#pragma once
// The command queue of the core: posted from any thread, drained by its owner's thread.

#include "core/sys/engines/ICommandQueue.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/threads/AutoFlag.h"
#include "core/sys/threads/CriticalSection.h"

#include <deque>
#include <memory>
#include <string>

namespace vx::sys {

class CommandQueue : public Logger::Logged, public ICommandQueue, public ICommandQueueWriter {
public:
    explicit CommandQueue(const std::string& context);
    static std::unique_ptr<CommandQueue> create(const std::string& context);
    // Commands still queued are dropped unrun, each with an ERROR line, and reported as an
    // assertion failure.
    ~CommandQueue() override;

    void post(std::shared_ptr<Command> command) override;

    ICommandQueueWriter* getWriter() override { return this; }
    IWaitable& getWaitable() override { return posted_; }
    bool isEmpty() const override;
    bool runOne() override;
    void runAll() override;
    void close() override;

private:
    AutoFlag posted_{false};
    mutable CriticalSection lock_;
    std::deque<std::shared_ptr<Command>> commands_;
    bool closed_ = false;
};

// A queue that takes nothing and runs nothing.
class NullCommandQueue : public ICommandQueue {
public:
    ICommandQueueWriter* getWriter() override { return nullptr; }
    IWaitable& getWaitable() override { return never_; }
    bool isEmpty() const override { return true; }
    bool runOne() override { return false; }
    void runAll() override {}
    void close() override {}

private:
    AutoFlag never_{false};
};

} // namespace vx::sys
