/*
 * Runs functor commands through an invoker's controller and checks what a caller can rely on: a
 * command has finished when invoke returns, it ran on another thread, and a SystemError it threw
 * comes back to the caller. The commands capture locals by reference, which works only because
 * invoke waits for them. Other tests follow the state machine, by taking events and through a
 * handler, and drive one invoker from two threads at once.
 */
#include "core/sys/engines/CommandInvoker.h"
#include "core/sys/engines/FunctorCommand.h"
#include "core/sys/tests/engines/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vx::sys {
namespace {

TEST(CommandInvoker, RunsTheCommandOnItsEngineThread) {
    CommandInvoker::Controller invoker;
    std::string runningThread;
    FunctorCommand command([&] { runningThread = Thread::currentName(); });
    invoker.invoke(command);
    // With position 0, rfind can match only at the start, so this checks the prefix and leaves the
    // rest of the name open.
    EXPECT_EQ(runningThread.rfind("CommandInvokerEngine:", 0), 0u) << runningThread;
    EXPECT_NE(runningThread, Thread::currentName());
}

TEST(CommandInvoker, RethrowsWhatTheCommandThrewAndGoesOn) {
    CommandInvoker::Controller invoker;
    FunctorCommand failing([] { throw SystemError(10, 5); });
    try {
        invoker.invoke(failing);
        FAIL() << "no exception";
    } catch (const SystemError& error) {
        EXPECT_EQ(error.getCode(), 10);
        EXPECT_EQ(error.getSystemError(), 5u);
    }
    int runs = 0;
    FunctorCommand next([&] { ++runs; });
    invoker.invoke(next);
    EXPECT_EQ(runs, 1);
}

TEST(CommandInvoker, PublishesEachStateOnce) {
    CommandInvoker::Controller invoker;
    ASSERT_TRUE(invoker.waitForEvent(WaitForever, 200000));
    CommandInvoker::StateEvent event;
    ASSERT_TRUE(invoker.takeStateEvent(event));
    EXPECT_EQ(event.previous, CommandInvoker::Initial);
    EXPECT_EQ(event.current, CommandInvoker::Running);
    // The first take consumed the event, so a second finds none although the invoker is still
    // running.
    EXPECT_FALSE(invoker.takeStateEvent(event));
}

TEST(CommandInvoker, StopsThroughStoppingToStopped) {
    struct Watch : EventTemplate<CommandInvoker::StateEvent>::Handler {
        std::vector<CommandInvoker::State> states;
        void handle(const EventTemplate<CommandInvoker::StateEvent>::Source*,
                    const CommandInvoker::StateEvent& event) override {
            states.push_back(event.current);
        }
    } watch;
    // The handler is attached after the base controller is built, so states passed before that go
    // unrecorded; the test therefore looks only at the last two. The watch must outlive the
    // invoker, whose destruction still reports to it.
    struct Watched : CommandInvoker::Controller {
        explicit Watched(Watch& watch) : Logger::Logged("CommandInvokerController"), watch_(watch) {
            engine().StateMachine<CommandInvoker::State>::addHandler(&watch_);
        }
        Watch& watch_;
    };
    { Watched invoker(watch); }
    ASSERT_GE(watch.states.size(), 2u);
    EXPECT_EQ(watch.states[watch.states.size() - 2], CommandInvoker::Stopping);
    EXPECT_EQ(watch.states.back(), CommandInvoker::Stopped);
}

TEST(CommandInvoker, CallsFromTwoThreadsNeverInterleave) {
    CommandInvoker::Controller invoker;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    auto work = [&] {
        FunctorCommand command([&] {
            // The count before the increment is 0 when the command runs alone and 1 when the other
            // thread's command is still inside. The yield below widens the window in which an
            // overlap would show.
            if (inside.fetch_add(1) != 0)
                overlapped = true;
            std::this_thread::yield();
            inside.fetch_sub(1);
        });
        for (int i = 0; i < 50; ++i)
            invoker.invoke(command);
    };
    std::thread first(work);
    std::thread second(work);
    first.join();
    second.join();
    EXPECT_FALSE(overlapped);
}

} // namespace
} // namespace vx::sys
