/*
 * Posts functor commands to a queue, runs them on the test's own thread and compares the effects
 * with the lines that reached the log sink. The tests cover order, posts made during a run, a
 * throwing command, a closed queue and destruction with commands left over. Lines are counted
 * exactly, so what earlier steps logged has to be cleared first.
 */
#include "core/sys/engines/CommandQueue.h"
#include "core/sys/engines/FunctorCommand.h"
#include "core/sys/tests/engines/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace vx::sys {
namespace {

class CommandQueueTest : public ::testing::Test {
protected:
    // The captured lines are shared by the whole process, so lines of an earlier test would
    // otherwise be counted here.
    void SetUp() override { test::clearLines(); }
};

TEST_F(CommandQueueTest, RunOneOnAnEmptyQueueDoesNothing) {
    CommandQueue queue("empty");
    EXPECT_FALSE(queue.runOne());
    EXPECT_TRUE(test::loggedLines().empty());
}

TEST_F(CommandQueueTest, RunsInPostingOrderAndCommandsPostedMeanwhile) {
    CommandQueue queue("order");
    std::vector<int> runs;
    for (int i = 1; i <= 3; ++i)
        queue.post(FunctorCommand::create([&runs, i] { runs.push_back(i); }));
    // This command posts to the queue that is running it. The fifth command did not exist when
    // runAll started, yet the same call must run it, after the four posted earlier.
    queue.post(FunctorCommand::create([&] {
        runs.push_back(4);
        queue.post(FunctorCommand::create([&runs] { runs.push_back(5); }));
    }));
    EXPECT_TRUE(queue.getWaitable().wait(0)) << "a post raises the flag";
    queue.runAll();
    EXPECT_EQ(runs, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(queue.isEmpty());
}

TEST_F(CommandQueueTest, AThrowingCommandEndsTheRunAndLeavesTheRestQueued) {
    CommandQueue queue("throwing");
    int later = 0;
    queue.post(FunctorCommand::create([] { throw std::runtime_error("failed"); }));
    queue.post(FunctorCommand::create([&] { ++later; }));
    EXPECT_THROW(queue.runAll(), std::runtime_error);
    EXPECT_FALSE(queue.isEmpty());
    // The command that threw has already left the queue: this second run does not throw again but
    // goes straight to the one behind it.
    queue.runAll();
    EXPECT_EQ(later, 1);
}

TEST_F(CommandQueueTest, AClosedQueueDropsPostsWithAWarning) {
    CommandQueue queue("closed");
    queue.close();
    queue.post(FunctorCommand::create([] {}));
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(test::linesWith("WARN", "closed").size(), 1u);
}

TEST_F(CommandQueueTest, DestroyingAQueueWithCommandsDropsThemUnrunAndFailsAnAssertion) {
    int runs = 0;
    {
        CommandQueue queue("leftover");
        queue.post(FunctorCommand::create([&] { ++runs; }));
        queue.post(FunctorCommand::create([&] { ++runs; }));
        // Only lines written by the destructor at the end of this block should count, so anything
        // logged by the posts is cleared.
        test::clearLines();
    }
    EXPECT_EQ(runs, 0);
    // Each of the two commands gets its own line, while the assertion fails once for the whole
    // queue.
    EXPECT_EQ(test::linesWith("ERROR", "dropping").size(), 2u);
    EXPECT_EQ(test::linesWith("ERROR", "assertion failed").size(), 1u);
}

TEST_F(CommandQueueTest, ADestructionDuringAnExceptionSaysSo) {
    try {
        CommandQueue queue("unwinding");
        queue.post(FunctorCommand::create([] {}));
        test::clearLines();
        // The throw destroys the queue during stack unwinding, before the handler is entered, so
        // its lines are complete when they are counted below.
        throw std::runtime_error("unwinding");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(test::linesWith("ERROR", "exception").size(), 1u);
    EXPECT_EQ(test::linesWith("ERROR", "dropping").size(), 1u);
}

TEST_F(CommandQueueTest, TheNullQueueTakesAndRunsNothing) {
    NullCommandQueue queue;
    EXPECT_EQ(queue.getWriter(), nullptr);
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_FALSE(queue.runOne());
    // A timeout of 0 polls the flag without blocking.
    EXPECT_FALSE(queue.getWaitable().wait(0));
}

TEST_F(CommandQueueTest, AnEmptyFunctionThrowsBadFunctionCall) {
    EXPECT_THROW(FunctorCommand::create(nullptr)->execute(), std::bad_function_call);
}

} // namespace
} // namespace vx::sys
