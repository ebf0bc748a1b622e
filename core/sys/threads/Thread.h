#pragma once
// The thread class of the core: every long-lived component does its work on a Thread of its own.
//
// The platform thread is created suspended when the object is built and resumed by start(). The
// owner makes run() return and joins the thread before it destroys the object; an object
// destroyed before it was ever started ends its suspended platform thread unrun. An exception
// that leaves run() ends the thread and leaves it failed: isRunning() turns false and
// hasFailed() true, and the process goes on. start(), join(), isRunning() and the failure
// accessors are for the owning thread.

#include "core/sys/logger/Logged.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vx::sys {

class Thread : public virtual Logger::Logged {
public:
    // Throw SystemError (code 10) when the platform thread cannot be created.
    Thread();
    // Renames the identity after the platform thread took its name from it.
    explicit Thread(const std::string& name);
    ~Thread() override;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // True when the thread is alive after the call; a body that returns at once may already have
    // ended. A thread joined before is started again on a new platform thread.
    bool start();
    // True when no started thread is left (then the next start() runs the body again); false when
    // the time ran out. Microseconds; WaitForever waits without limit.
    bool join(std::uint32_t timeoutMicroseconds);
    bool isRunning() const;

    // Whether the last run ended by an exception, and its description ("" when it did not).
    bool hasFailed() const;
    std::string getFailure() const;

    std::uint32_t getThreadId() const;

    // Sets the calling thread's priority by level: 0 idle, 1 lowest, 2 below normal, 3 normal,
    // 4 above normal, 5 highest, 6 time critical; any other level changes nothing.
    static void setCurrentPriority(std::int32_t level);
    // The platform priority of a level (-15, -2, -1, 0, 1, 2, 15); false for another level.
    static bool platformPriorityOf(std::int32_t level, int& priority);

    // The calling thread's name, "" for a thread that has none (one not made by this class).
    static std::string currentName();
    // Stores a copy of the name (none for null) for the calling thread.
    static void setCurrentName(const char* name);

protected:
    // The thread body; runs on the platform thread.
    virtual void run() = 0;

private:
    // The tests' view of its state.
    friend struct ThreadTestAccess;

    // The name the thread runs with: the identity's name, ":" and its context at construction.
    const std::string& getThreadName() const;

    struct Impl;
    static std::uint32_t startRoutine(void* parameter);

    std::unique_ptr<Impl> impl_;
};

// One locked add; the value before the add.
std::int32_t atomicAdd(std::int32_t* counter, std::int32_t amount);

// A full memory fence: orders every memory access of the calling thread before it against every
// one after it.
void memoryBarrier();

} // namespace vx::sys
