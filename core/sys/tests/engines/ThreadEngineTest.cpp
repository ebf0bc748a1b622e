/*
 * Tests a controller that sends commands through a ring of ten places to an engine on its own
 * thread, which reports state changes back. A gate holds the engine before it reads a command, so
 * a test can fill the ring or block the engine at will instead of relying on timing. The usual
 * path is send, raise the gate, then wait for the ring to empty or for an event. The other tests
 * cover expired waits, state events, destruction with a responsive or a stuck engine, and an
 * engine whose thread has died.
 */
#include "core/sys/engines/ThreadEngine.h"
#include "core/sys/tests/engines/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vx::sys {
namespace {

enum TestState : std::uint32_t { Idle = 0, Serving = 1, Done = 2 };
struct TestCommand {
    std::int32_t code = 0; // 0 work, 1 stop, 2 fail
};
struct TestEvent {};

using TestEngineTypes = ThreadEngine<TestCommand, TestEvent, TestState, 10>;

// Takes commands only while the gate is raised; removes each after carrying it out.
class GatedEngine : public TestEngineTypes::Engine {
public:
    // Logger::Logged is a virtual base, so the most derived class has to construct it; the
    // controller below does the same.
    GatedEngine() : Logger::Logged("GatedEngine") {}
    // One raise lets later commands through as well: the stuck-engine test raises it once for both
    // a work command and the stop command.
    Flag gate{false, true};
    std::atomic<int> carriedOut{0};
    // Counts the engine bodies that returned, in engines already deleted too.
    static inline std::atomic<int> bodiesEnded{0};

protected:
    void run() override {
        // Published before the first wait, so a test that receives this event knows the engine
        // thread is running.
        setState(Serving);
        while (true) {
            waitForCommand(WaitForever, 10000);
            // The command is still in the ring while the engine is held here, so it keeps its
            // place and a full ring stays full.
            gate.wait(WaitForever);
            const TestCommand command = ring().getFirst();
            if (command.code == 2)
                throw InternalError("the engine fails", 0);
            // Carried out first, removed after: the controller's synchronous call relies on it.
            if (command.code != 1)
                ++carriedOut;
            ring().Remove();
            if (command.code == 1)
                break;
        }
        setState(Done);
        ++bodiesEnded;
    }
};

class GatedController : public TestEngineTypes::Controller {
public:
    // An unopened gate on destruction leaves the engine stuck before the stop command.
    explicit GatedController(bool openGateToStop = true)
        : Logger::Logged("GatedController"), TestEngineTypes::Controller(make()),
          openGateToStop_(openGateToStop) {
        // In microseconds: 100000 is the 100 ms named in the log line that the stuck-engine test
        // looks for.
        setEngineEndBound(100000);
    }
    ~GatedController() override {
        if (openGateToStop_)
            gated().gate.raise();
        // Also sent when the gate is shut; the engine then cannot reach it, and the call gives up
        // after the bound set above.
        stopEngine(TestCommand{1});
    }
    // The cast holds because make() is the only source of this controller's engine.
    GatedEngine& gated() { return static_cast<GatedEngine&>(engine()); }

private:
    // Static because it is called while the base is being constructed, before this object's own
    // members exist.
    static std::unique_ptr<TestEngineTypes::Engine> make() {
        return std::make_unique<GatedEngine>();
    }
    bool openGateToStop_;
};

class ThreadEngineTest : public ::testing::Test {
protected:
    // Captured log lines are shared between tests, so they are cleared for the counts to start
    // from zero.
    void SetUp() override { test::clearLines(); }
};

TEST_F(ThreadEngineTest, ACommandForAnEmptyRingIsAddedAtOnce) {
    GatedController controller;
    EXPECT_TRUE(controller.sendCommand(TestCommand{}, 0, 200000));
    EXPECT_TRUE(test::linesWith("VERBOSE", "sendCommand").empty());
    controller.gated().gate.raise();
    EXPECT_TRUE(controller.waitControlFifoEmpty(WaitForever, 200000));
    // An empty ring proves the work was done, because the engine counts a command before removing
    // it.
    EXPECT_EQ(controller.gated().carriedOut, 1);
    EXPECT_TRUE(controller.waitControlFifoEmpty(0, 200000)) << "an empty ring answers at once";
}

TEST_F(ThreadEngineTest, AFullRingGivesUpAfterTheTimeWithALinePerExpiredSlice) {
    GatedController controller;
    // Ten commands fill the ring; the shut gate keeps the engine from removing the first.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(controller.sendCommand(TestCommand{}, 0, 200000));
    test::clearLines();
    EXPECT_FALSE(controller.sendCommand(TestCommand{}, 500000, 200000));
    // A wait of 500000 in slices of 200000 has two full slices, ending at 200000 and 400000; the
    // remaining 100000 adds no line.
    EXPECT_EQ(test::linesWith("VERBOSE", "sendCommand").size(), 2u);
    EXPECT_FALSE(controller.waitControlFifoEmpty(0, 200000));
}

TEST_F(ThreadEngineTest, AWakeUpTakenByAnotherWaiterDoesNotHangAnUnlimitedWait) {
    GatedController controller;
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(controller.sendCommand(TestCommand{}, 0, 200000));
    GatedEngine& engine = controller.gated();
    std::atomic<bool> sent{false};
    std::thread sender([&] { sent = controller.sendCommand(TestCommand{}, WaitForever, 20000); });
    // The engine is held at its gate, so this thread may take its place as the ring's reader:
    // it makes room and at once tries to take the announcement from the waiting sender.
    engine.ring().Remove();
    // A zero wait does not block, so the test goes on whichever thread gets the announcement. If
    // this one does, the sender must find the free place by looking again after a slice of 20000.
    engine.ring().getNotFullWaitable().wait(0);
    sender.join();
    EXPECT_TRUE(sent);
    engine.gate.raise();
}

TEST_F(ThreadEngineTest, StateChangesReachTheControllerOnce) {
    GatedController controller;
    ASSERT_TRUE(controller.waitForEvent(WaitForever, 200000));
    TestEngineTypes::StateEvent event;
    ASSERT_TRUE(controller.takeStateEvent(event));
    EXPECT_EQ(event.previous, Idle);
    EXPECT_EQ(event.current, Serving);
    // The single change from Idle to Serving gives one event, so a second take finds nothing.
    EXPECT_FALSE(controller.takeStateEvent(event));
}

TEST_F(ThreadEngineTest, SettingTheCurrentStatePublishesNothing) {
    struct Machine : StateMachine<TestState> {
        Machine() : Logger::Logged("Machine") {}
    } machine;
    EventFifo1<StateChangeEvent<TestState>, 100> events;
    machine.addHandler(&events);
    // The machine starts in Idle, so this call changes nothing. Of the four calls only Idle to
    // Serving and Serving to Done are published.
    machine.setState(Idle);
    machine.setState(Serving);
    machine.setState(Serving);
    machine.setState(Done);
    machine.removeHandler(&events);
    std::pair<const EventTemplate<StateChangeEvent<TestState>>::Source*,
              StateChangeEvent<TestState>>
        queued;
    using Value = EventFifo1<StateChangeEvent<TestState>, 100>::Value;
    ASSERT_TRUE(events.take<Value>(queued));
    EXPECT_EQ(queued.second.previous, Idle);
    EXPECT_EQ(queued.second.current, Serving);
    ASSERT_TRUE(events.take<Value>(queued));
    EXPECT_EQ(queued.second.previous, Serving);
    EXPECT_EQ(queued.second.current, Done);
    EXPECT_FALSE(events.take<Value>(queued));
}

TEST_F(ThreadEngineTest, DestroyingAnIdleControllerStopsItsEngine) {
    auto controller = std::make_unique<GatedController>();
    GatedEngine* engine = &controller->gated();
    ASSERT_TRUE(controller->waitForEvent(WaitForever, 200000));
    EXPECT_TRUE(engine->isRunning());
    // The count carries over from earlier tests, so only the difference across the reset means
    // anything.
    const int endedBefore = GatedEngine::bodiesEnded.load();
    controller.reset();
    EXPECT_EQ(GatedEngine::bodiesEnded.load(), endedBefore + 1)
        << "the destructor returned before the engine thread ended";
    EXPECT_TRUE(test::linesWith("ERROR", "did not end").empty());
}

TEST_F(ThreadEngineTest, AStuckEngineDoesNotHangItsControllersDestruction) {
    auto controller = std::make_unique<GatedController>(false);
    ASSERT_TRUE(controller->waitForEvent(WaitForever, 200000));
    // Leaves the engine held at the gate with a command it cannot finish.
    ASSERT_TRUE(controller->sendCommand(TestCommand{}, 0, 200000));
    // Taken before the reset and still valid after it, because an engine that misses the bound is
    // abandoned, not deleted.
    GatedEngine& engine = controller->gated();
    controller.reset(); // waits the bound, then abandons the engine to its thread
    EXPECT_EQ(test::linesWith("ERROR", "did not end within 100 ms").size(), 1u);
    EXPECT_TRUE(engine.isRunning());
    // The abandoned engine is whole: once freed it takes the stop command and ends.
    engine.gate.raise();
    EXPECT_TRUE(engine.join(WaitForever));
    // One, because only the work command is counted; the stop command just ends the loop.
    EXPECT_EQ(engine.carriedOut.load(), 1);
    // The process keeps it: nothing frees an abandoned engine.
}

TEST_F(ThreadEngineTest, AnEngineWhoseThreadDiedAnswersWithAnErrorAtOnce) {
    GatedController controller;
    controller.gated().gate.raise();
    ASSERT_TRUE(controller.sendCommand(TestCommand{2}, 0, 200000));
    // The failed command stays in the ring, so a wait for emptiness alone would never end; the
    // dead thread has to be noticed instead.
    EXPECT_THROW(controller.waitControlFifoEmpty(WaitForever, 20000), InternalError);
    EXPECT_THROW(controller.sendCommand(TestCommand{}, WaitForever, 20000), InternalError);
    EXPECT_THROW(controller.waitForEvent(WaitForever, 20000), InternalError);
}

} // namespace
} // namespace vx::sys
