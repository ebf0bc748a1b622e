/*
 * Tests a device window together with its real dispatcher thread, over a strategy double that
 * records its calls and the threads they came from. Configuration calls wait for their command to
 * be carried out, while renders, messages and idle signals are only queued. The tests use this in
 * two ways: holding a render keeps the dispatcher busy so that commands pile up in a known order,
 * and a configuration call at the end proves that everything queued before it has run.
 */
#include "core/dez/update/window/DeviceWindow.h"
#include "core/dez/update/window/tests/StrategyDouble.h"
#include "core/sys/engines/CommandQueue.h"
#include "core/sys/engines/FunctorCommand.h"
#include "core/sys/tests/engines/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>

namespace vx::dez::update::test {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;
using Kinds = std::vector<std::pair<std::int32_t, std::int32_t>>;

constexpr CanvasPlacement placement64{0, 0, 64, 48, 0, 0, 64, 48, 0};

class DeviceWindowTest : public ::testing::Test {
protected:
    void SetUp() override { sys::test::clearLines(); }

    // A window over a strategy double; its events go to `events`.
    void open(std::unique_ptr<sys::ICommandQueue> side = std::make_unique<sys::NullCommandQueue>(),
              std::uint32_t callBoundUs = DeviceWindow::CallBoundUs) {
        auto strategy = std::make_unique<StrategyDouble>(record);
        // The window takes ownership, so this pointer is good only until the window is closed. It
        // lets tests raise events as the strategy would.
        strategy_ = strategy.get();
        window = std::make_unique<DeviceWindow>(std::move(strategy), std::move(side), callBoundUs);
        window->addHandler(&events);
        // Start runs on the dispatcher thread. Waiting for it here makes "start" the first entry
        // of each record and keeps it from mixing with a test's own calls.
        ASSERT_TRUE(record.waitFor("start"));
    }
    void close() {
        // May be called again: TearDown finds no window when the test has closed or destroyed it
        // itself.
        if (!window)
            return;
        window->removeHandler(&events);
        window.reset();
    }
    void TearDown() override { close(); }

    StrategyRecord record;
    ViewerEventLog events;
    std::unique_ptr<DeviceWindow> window;
    StrategyDouble* strategy_ = nullptr;
    sys::DamageMap damage;
    FrameInfo info;
};

TEST_F(DeviceWindowTest, AConfigurationCallReturnsOnlyAfterTheRendersQueuedBeforeIt) {
    open();
    // The dispatcher stays in the first render it reaches, so the other two and the placement
    // queue up behind it.
    record.hold();
    for (std::uint32_t frame = 0; frame < 3; ++frame)
        EXPECT_TRUE(window->render(frame, damage, info)) << "a render only queues";
    auto placed =
        std::async(std::launch::async, [this] { return window->setPlacement(placement64); });
    // Still waiting after 100 ms, as the placement is fourth in line behind a held render.
    EXPECT_EQ(placed.wait_for(100ms), std::future_status::timeout);
    record.release();
    EXPECT_TRUE(placed.get());
    EXPECT_EQ(record.calls(),
              (Strings{"start", "render 0", "render 1", "render 2", "setPlacement 64"}));
    ASSERT_TRUE(events.waitForCount(3));
    EXPECT_EQ(events.kinds(), (Kinds{{2, 0}, {2, 1}, {2, 2}}));
    for (const auto& [source, event] : events.events())
        EXPECT_EQ(source, window.get()) << "listeners see the window as the source";
    // Destroying the window runs stop, so the record can be read for it only from here on.
    close();
    EXPECT_EQ(record.calls().back(), "stop");
    const auto threads = record.threads();
    ASSERT_EQ(threads.size(), 1u) << "the strategy sees one thread";
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

// An adapter that stopped reading holds its dispatcher in a render. The window's calls answer
// false after their bound, each with an error line, instead of holding up the update engine; what
// they asked is carried out from the command's own copies once the dispatcher goes on, after the
// caller's data is gone.
TEST_F(DeviceWindowTest, CallsToAStuckDispatcherAnswerFalseAfterTheirBound) {
    // 200000 microseconds, which the error lines below report as 200 ms.
    open(std::make_unique<sys::NullCommandQueue>(), 200000);
    record.hold();
    EXPECT_TRUE(window->render(0, damage, info));
    // Without this wait the calls below might be made before the dispatcher is stuck.
    ASSERT_TRUE(record.waitForHeldRender());
    {
        // Kept on the heap and gone at the end of the block, before the dispatcher gets to these
        // commands. The names shadow nothing the later checks use.
        auto placement = std::make_unique<CanvasPlacement>(placement64);
        auto composition = std::make_unique<sys::CompositionMap>();
        composition->reset({0, 0, 32, 16}, 1);
        EXPECT_FALSE(window->setPlacement(*placement));
        EXPECT_FALSE(window->setCanvasState(*composition));
    }
    EXPECT_EQ(sys::test::linesWith("ERROR", "not carried out within 200 ms").size(), 2u);
    bool refused = false;
    // The ring holds 10 commands, and one leaves it only after it has run. Render 0, the placement
    // and the canvas state take three places, so frames 1 to 7 fit and frame 8 is refused; 20 is
    // just a bound on the loop.
    for (std::uint32_t frame = 1; frame < 20 && !refused; ++frame)
        refused = !window->render(frame, damage, info);
    EXPECT_TRUE(refused) << "the queue is full";
    EXPECT_EQ(sys::test::linesWith("ERROR", "not queued within 200 ms").size(), 1u);
    record.release();
    // Answers true only after everything queued before it has run, so the two calls that were
    // given up must be in the record by now, once each.
    EXPECT_TRUE(window->removeSurface(1));
    const Strings calls = record.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "setPlacement 64"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "setCanvasState 32"), 1);
}

TEST_F(DeviceWindowTest, IdleAndStrategyEventsReachListenersFromTheWindow) {
    open();
    EXPECT_TRUE(window->signalIdle());
    ASSERT_TRUE(events.waitForCount(1));
    // Raised from a thread that is neither the test's nor the dispatcher's, as an encoder would:
    // the event has to reach listeners from there too.
    std::thread encoder([this] { strategy_->raise(canvasViewer::Event::Informational, 9); });
    encoder.join();
    ASSERT_TRUE(events.waitForCount(2));
    const auto seen = events.events();
    EXPECT_EQ(seen[0].first, window.get());
    // The event was built with a null source; the window has filled in itself.
    EXPECT_EQ(seen[0].second.source, window.get());
    EXPECT_EQ((std::vector<std::int32_t>{seen[0].second.kind, seen[0].second.frameNumber,
                                         seen[0].second.value}),
              (std::vector<std::int32_t>{6, 0, -1}));
    EXPECT_EQ(seen[1].first, window.get());
    EXPECT_EQ(seen[1].second.kind, canvasViewer::Event::Informational);
}

TEST_F(DeviceWindowTest, SideQueueWorkRunsBeforeTheNextCommand) {
    auto side = std::make_unique<sys::CommandQueue>("DeviceWindow");
    // Fetched before the queue is moved into the window; the window owns the queue from then on.
    sys::ICommandQueueWriter* writer = side->getWriter();
    open(std::move(side));
    // The ring is empty, so the dispatcher is waiting or about to wait. The post alone has to get
    // it going.
    writer->post(sys::FunctorCommand::create([this] { record.add("side while waiting"); }));
    ASSERT_TRUE(record.waitFor("side while waiting"));
    record.hold();
    window->render(0, damage, info);
    window->render(1, damage, info);
    ASSERT_TRUE(record.waitForHeldRender());
    // Posted while render 0 is held and render 1 is already in the ring. It still runs between the
    // two, since the side queue is looked at before each command.
    writer->post(sys::FunctorCommand::create([this] { record.add("side"); }));
    record.release();
    EXPECT_TRUE(window->setPlacement(placement64));
    EXPECT_EQ(record.calls(), (Strings{"start", "side while waiting", "render 0", "side",
                                       "render 1", "setPlacement 64"}));
    EXPECT_EQ(record.threads().size(), 1u);
}

TEST_F(DeviceWindowTest, ACallTheStrategyFailsIsAnsweredWithTheFailure) {
    sys::Surface* const noSurface = nullptr;
    const sys::CompositionMap composition;
    struct Case {
        const char* failing;
        std::int32_t kind;
        std::function<bool(DeviceWindow&)> call;
        bool answer;
    };
    // Each row names the operation that throws, the command kind expected in the error line, the
    // call, and its answer. Calls that wait answer with the failure; calls that only queue answer
    // true.
    const Case cases[] = {
        {"setPlacement", 0, [](DeviceWindow& w) { return w.setPlacement(placement64); }, false},
        {"addSurface", 1, [&](DeviceWindow& w) { return w.addSurface(2, noSurface); }, false},
        {"removeSurface", 2, [](DeviceWindow& w) { return w.removeSurface(2); }, false},
        {"setCanvasState", 3, [&](DeviceWindow& w) { return w.setCanvasState(composition); },
         false},
        // Queued calls are taken; the failure shows later.
        {"render", 4, [this](DeviceWindow& w) { return w.render(7, damage, info); }, true},
        {"deliverMessage", 5, [](DeviceWindow& w) { return w.deliverMessage({}); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        sys::test::clearLines();
        record.clear();
        record.setThrowing({c.failing});
        open();
        EXPECT_EQ(c.call(*window), c.answer);
        // Has to be an operation that is not the failing one, hence the other call for kind 0. As
        // it waits for its turn, a queued render or message has also failed by the time it
        // returns.
        const bool next =
            c.kind == 0 ? window->removeSurface(1) : window->setPlacement(placement64);
        EXPECT_TRUE(next) << "the next command runs";
        record.setThrowing({});
        EXPECT_EQ(sys::test::linesWith("ERROR", "kind " + std::to_string(c.kind)).size(), 1u);
        if (c.kind == 4) {
            // Kind 4 is an abort, raised by the dispatcher for the frame number of the failed
            // render.
            EXPECT_EQ(events.kinds(), (Kinds{{4, 7}})) << "the engine is not left owed a frame";
        }
        close();
        events.clear();
    }
}

TEST_F(DeviceWindowTest, AStrategyThatDidNotStartFailsEveryCallButIdle) {
    record.setThrowing({"start"});
    // The double records "start" before it throws, so the wait inside open still succeeds.
    open();
    EXPECT_FALSE(window->setPlacement(placement64));
    EXPECT_TRUE(window->render(3, damage, info));
    EXPECT_TRUE(window->signalIdle());
    ASSERT_TRUE(events.waitForCount(2));
    // The render was queued, then failed by the dispatcher and answered as aborted; idle does not
    // need a started strategy and arrives after it.
    EXPECT_EQ(events.kinds(), (Kinds{{4, 3}, {6, 0}}));
    close();
    EXPECT_EQ(record.calls(), Strings{"start"}) << "no call, and no stop, after a failed start";
    EXPECT_EQ(sys::test::linesWith("ERROR", "fails in start").size(), 1u);
}

TEST_F(DeviceWindowTest, DestructionRunsTheQueuedRendersThenStopsTheStrategy) {
    open();
    record.hold();
    for (std::uint32_t frame = 0; frame < 3; ++frame)
        window->render(frame, damage, info);
    // A kind the dispatcher does not know, sent straight to the queue. It is ignored and leaves no
    // entry in the record, and the stop behind it still runs.
    DeviceWindow::Command odd;
    odd.kind = 9;
    ASSERT_TRUE(window->sendCommand(odd, sys::WaitForever, DeviceWindow::SliceUs));
    // Done before the other thread takes the window apart; TearDown will find no window and would
    // not do it.
    window->removeHandler(&events);
    auto closed = std::async(std::launch::async, [this] { window.reset(); });
    // The destructor cannot finish while a render is held, because its stop waits behind the
    // queued commands.
    EXPECT_EQ(closed.wait_for(100ms), std::future_status::timeout);
    record.release();
    closed.get();
    EXPECT_EQ(record.calls(), (Strings{"start", "render 0", "render 1", "render 2", "stop"}));
    EXPECT_EQ(record.threads().size(), 1u) << "stop runs on the dispatcher thread";
}

TEST_F(DeviceWindowTest, SurfaceIdTwoHundredFiftyFiveIsRefused) {
    open();
    EXPECT_FALSE(window->addSurface(255, nullptr));
    EXPECT_FALSE(window->removeSurface(255));
    // 254 is the highest id taken. The null surface shows that only the id is tested here.
    EXPECT_TRUE(window->addSurface(254, nullptr));
    EXPECT_EQ(record.calls(), (Strings{"start", "addSurface 254"}));
}

TEST(DeviceWindowStates, HaveTheirNames) {
    const char* names[] = {"Initializing", "Running", "Stopping", "Stopped"};
    for (std::uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(deviceWindow::stateName(static_cast<deviceWindow::State>(i)), names[i]);
    // One past the last state, so the name is the number itself.
    EXPECT_EQ(deviceWindow::stateName(static_cast<deviceWindow::State>(4)), "4");
    // Ties the ring to the last argument of DeviceWindowTypes; the count of queued renders in the
    // stuck dispatcher test depends on it.
    EXPECT_EQ(DeviceWindowTypes::Engine::Ring::capacity(), 10u);
}

} // namespace
} // namespace vx::dez::update::test
