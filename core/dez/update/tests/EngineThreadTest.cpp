#include "core/dez/device/CanvasViewerControl.h"
#include "core/dez/update/EngineEventRelay.h"
#include "core/dez/update/UpdateEngine.h"
#include "core/dez/update/UpdateEngineThread.h"
#include "core/dez/update/tests/UpdateTestDoubles.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/tests/engines/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace vx::dez::update {

struct EngineEventRelayTestAccess {
    static std::size_t queued(const EngineEventRelay& relay) { return relay.queued(); }
};

struct ViewerEventQueueTestAccess {
    static bool isEmpty(const ViewerEventQueue& queue) { return queue.isEmpty(); }
};

struct UpdateEngineTestAccess {
    static updateEngine::State engineState(UpdateEngine& engine) {
        return engine.thread().currentState();
    }
};

namespace test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

template <class Condition> bool eventually(Condition condition, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// A painter as the sources have it: every record is written under its lock, and while the queue
// is full it waits there, in half-second steps, for room. The engine's events take the same lock.
class PainterDouble {
public:
    void setSink(sys::FifoWriter<_UpdateOp>* sink) {
        std::lock_guard guard(lock_);
        sink_ = sink;
    }
    void write(const _UpdateOp& op) {
        std::lock_guard guard(lock_);
        while (sink_->isFull()) {
            sawFull = true;
            sink_->getNotFullWaitable().wait(500000);
        }
        sink_->Add(op);
    }
    void frameEnd() {
        write(updateOps::mark(UpdateOpKind::SyncAnswer));
        write(updateOps::mark(UpdateOpKind::EndOfFrame));
        write(updateOps::mark(UpdateOpKind::Present));
    }
    void resume(std::int32_t, std::int32_t) {
        std::lock_guard guard(lock_);
        ++resumes;
    }
    void pause() {
        std::lock_guard guard(lock_);
        ++pauses;
    }
    bool emptied() {
        std::lock_guard guard(lock_);
        return sink_->isEmpty();
    }

    std::atomic<bool> sawFull{false};
    std::atomic<int> resumes{0};
    std::atomic<int> pauses{0};

private:
    std::recursive_mutex lock_;
    sys::FifoWriter<_UpdateOp>* sink_ = nullptr;
};

// The canvas's part: engine events go to the painter under the canvas's painter lock.
class CanvasDouble : public sys::EventTemplate<UpdateEngineEvent>::Handler {
public:
    explicit CanvasDouble(PainterDouble& painter) : painter_(painter) {}
    void handle(const sys::EventTemplate<UpdateEngineEvent>::Source*,
                const UpdateEngineEvent& event) override {
        std::lock_guard guard(painterLock_);
        if (event.kind == UpdateEngineEvent::FrameFinished)
            painter_.pause();
        else
            painter_.resume(event.syncId, event.frameValue);
    }

private:
    std::mutex painterLock_;
    PainterDouble& painter_;
};

class EngineThreadTest : public ::testing::Test {
protected:
    void SetUp() override { sys::test::clearLines(); }
};

TEST_F(EngineThreadTest, QueuesAndWaitsHaveTheirSizes) {
    EXPECT_EQ(UpdateEngineThread::UpdateOpQueue::capacity(), 1000u);
    EXPECT_EQ(UpdateEngineTypes::Engine::Ring::capacity(), 10u);
    EXPECT_EQ(ViewerEventQueue::Capacity, 100u);
    EXPECT_EQ(UpdateEngine::SliceUs, 200000u);
    auto queue = std::make_unique<UpdateEngineThread::UpdateOpQueue>();
    for (int i = 0; i < 1000; ++i)
        queue->Add(updateOps::mark(UpdateOpKind::NoOperation));
    EXPECT_TRUE(queue->isFull());
    EXPECT_THROW(queue->Add(updateOps::mark(UpdateOpKind::NoOperation)), sys::InternalError);
}

TEST_F(EngineThreadTest, StatesHaveTheirNames) {
    const char* names[] = {"Initializing", "Starting", "Running",  "Idle",
                           "Pausing",      "Paused",   "Stopping", "Stopped"};
    for (std::uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(updateEngine::stateName(static_cast<updateEngine::State>(i)), names[i]);
    EXPECT_EQ(updateEngine::stateName(static_cast<updateEngine::State>(9)), "9");
}

TEST(ViewerEventQueue, AFullQueueNeverLosesTheEndOfAFrame) {
    ViewerEventQueue queue;
    RecordingViewer first, second;
    for (std::size_t i = 0; i < ViewerEventQueue::Capacity + 5; ++i)
        queue.handle(&first, {&first, canvasViewer::Event::Informational, 0, 0});
    queue.handle(&first, {&first, canvasViewer::Event::FrameDone, 1, 10});
    queue.handle(&second, {&second, canvasViewer::Event::FrameAborted, 1, 0});
    queue.handle(&first, {&first, canvasViewer::Event::FrameDone, 2, 11});
    std::vector<ViewerEventQueue::Entry> taken;
    ViewerEventQueue::Entry entry;
    while (queue.take(entry))
        taken.push_back(entry);
    ASSERT_EQ(taken.size(), ViewerEventQueue::Capacity + 2);
    std::map<const void*, canvasViewer::Event> reserved;
    for (std::size_t i = ViewerEventQueue::Capacity; i < taken.size(); ++i)
        reserved[taken[i].source] = taken[i].event;
    ASSERT_EQ(reserved.count(&first), 1u);
    EXPECT_EQ(reserved[&first].value, 11) << "the latest end of the viewer's frame";
    EXPECT_EQ(reserved[&second].kind, canvasViewer::Event::FrameAborted);
    queue.handle(&first, {&first, canvasViewer::Event::FrameDone, 3, 0});
    queue.forget(&first);
    EXPECT_TRUE(ViewerEventQueueTestAccess::isEmpty(queue));
}

// Whether every render since the last check handed the viewer exactly these changed cells.
::testing::AssertionResult handedOnly(RecordingViewer& viewer,
                                      const std::vector<DamageArea>& expected) {
    const std::vector<DamageArea> changes = viewer.takeChanges();
    bool same = changes.size() == expected.size();
    for (std::size_t i = 0; same && i < changes.size(); ++i)
        same = changes[i].rect == expected[i].rect && changes[i].value == expected[i].value;
    if (same)
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "handed:";
    for (const DamageArea& cell : changes)
        failure << " {" << cell.rect.x << "," << cell.rect.y << " " << cell.rect.width << "x"
                << cell.rect.height << " kind " << cell.value.kind << "}";
    return failure;
}

// The painter writes everything through the queue; two viewers of the same canvas, one of them
// turned, keep pictures of it from nothing but the damage they are handed, and are handed no
// more than what changed.
TEST_F(EngineThreadTest, ViewersReceiveExactlyTheRegionsThatChanged) {
    constexpr std::int32_t W = 48, H = 32;
    Picture a(W, H), b(W, H);
    for (std::int32_t y = 0; y < H; ++y)
        for (std::int32_t x = 0; x < W; ++x) {
            a.at(x, y) = static_cast<std::uint32_t>(x * 5 + y * 300);
            b.at(x, y) = static_cast<std::uint32_t>(0x00800000 + x + y * 7);
        }
    PainterDouble painter;
    CanvasDouble canvas(painter);
    RecordingViewer plain, turned;
    for (RecordingViewer* viewer : {&plain, &turned}) {
        viewer->drawing = true;
        viewer->answerAtOnce = true;
    }
    {
        UpdateEngine engine(nullptr);
        engine.addHandler(&canvas);
        ASSERT_TRUE(engine.addViewer(&plain, {0, 0, W, H, 0, 0, W, H, 0}));
        ASSERT_TRUE(engine.addViewer(&turned, {0, 0, W, H, 0, 0, H, W, 1}));
        painter.setSink(&engine.getUpdateSink());
        const auto matches = [&](const Picture& source) {
            return eventually(
                [&] {
                    return painter.emptied() && plain.devicePicture() == source &&
                           turned.devicePicture() == source.rotated(1);
                },
                10000ms);
        };

        painter.write(updateOps::reset(8, 0));
        painter.write(updateOps::defineSurface(0, W, H, "NM32", a.data(), a.pitch()));
        painter.write(updateOps::defineSurface(1, W, H, "NM32", b.data(), b.pitch()));
        painter.write(updateOps::placeSurface(0, {0, 0, W, H}, {0, 0, W, H}, 0, noColourKey, 0));
        painter.frameEnd();
        ASSERT_TRUE(matches(a)) << "the first frame";
        plain.takeChanges();

        for (std::int32_t y = 10; y < 14; ++y)
            for (std::int32_t x = 20; x < 30; ++x)
                a.at(x, y) = 0x00FFFFFF;
        painter.write(updateOps::damage(0, {20, 10, 10, 4}));
        painter.frameEnd();
        ASSERT_TRUE(matches(a)) << "a damaged rectangle";
        // Damage is kept to whole rows of at least 8 pixels.
        EXPECT_TRUE(handedOnly(plain, {{{20, 10, 10, 8}, {sys::DamageCell::Damaged, 0, 0}}}));

        const Picture before = a;
        for (std::int32_t y = 0; y < 16; ++y)
            for (std::int32_t x = 0; x < 16; ++x)
                a.at(x + 24, y + 12) = before.at(x, y);
        painter.write(updateOps::move(0, {0, 0, 16, 16}, 24, 12, true));
        painter.frameEnd();
        ASSERT_TRUE(matches(a)) << "a moved rectangle";
        EXPECT_TRUE(handedOnly(plain, {{{24, 12, 16, 16}, {sys::DamageCell::Moved, 24, 12}}}));

        painter.write(updateOps::flip(0, 1));
        painter.frameEnd();
        ASSERT_TRUE(matches(b)) << "a flip to the other buffer";
        // The engine's events reach the painter on the engine's event thread, after the frames.
        EXPECT_TRUE(eventually([&] { return painter.resumes.load() > 0; }, 10000ms));
        EXPECT_TRUE(eventually([&] { return painter.pauses.load() > 0; }, 10000ms));

        painter.setSink(nullptr);
        EXPECT_TRUE(engine.removeViewer(&plain));
        EXPECT_TRUE(engine.removeViewer(&turned));
        engine.removeHandler(&canvas);
    }
    EXPECT_EQ(plain.handlerCount(), 0u);
}

// A painter waiting under its lock for room in a full queue while the engine has events for it:
// the engine goes on draining the queue, and the events reach the painter once it lets go.
TEST_F(EngineThreadTest, APainterWaitingForRoomDoesNotStopTheEngine) {
    Picture picture(64, 64);
    PainterDouble painter;
    CanvasDouble canvas(painter);
    RecordingViewer viewer;
    UpdateEngine engine(nullptr);
    engine.addHandler(&canvas);
    ASSERT_TRUE(engine.addViewer(&viewer, {0, 0, 64, 64, 0, 0, 64, 64, 0}));
    painter.setSink(&engine.getUpdateSink());
    painter.write(updateOps::reset(3, 0));
    painter.write(updateOps::defineSurface(0, 64, 64, "NM32", picture.data(), picture.pitch()));
    painter.write(updateOps::placeSurface(0, {0, 0, 64, 64}, {0, 0, 64, 64}, 0, noColourKey, 0));
    ASSERT_TRUE(eventually([&] { return viewer.renders() > 0; }, 10000ms));

    // The viewer owes its frame and wants the next: a render is requested, so the engine applies
    // no more records and the queue fills.
    viewer.answer(canvasViewer::Event::WantsFrame);
    auto writing = std::async(std::launch::async, [&] {
        for (int i = 0; i < 1500; ++i)
            painter.write(updateOps::damage(0, {i % 56, 0, 8, 8}));
    });
    ASSERT_TRUE(eventually([&] { return painter.sawFull.load(); }, 10000ms));
    viewer.answerAtOnce = true;
    viewer.answer(canvasViewer::Event::FrameDone);
    EXPECT_EQ(writing.wait_for(30s), std::future_status::ready) << "painter and engine deadlocked";
    EXPECT_TRUE(eventually([&] { return painter.pauses.load() > 0; }, 10000ms));
    painter.setSink(nullptr);
    engine.removeViewer(&viewer);
    engine.removeHandler(&canvas);
}

class ThrowingViewer : public RecordingViewer {
public:
    bool setPlacement(const CanvasPlacement&) override {
        throw sys::InternalError("the viewer fails", 0);
    }
};

TEST_F(EngineThreadTest, EveryWaitEndsOnceTheEngineThreadHasDied) {
    ThrowingViewer fatal;
    RecordingViewer viewer;
    auto engine = std::make_unique<UpdateEngine>(nullptr);
    const auto started = Clock::now();
    EXPECT_FALSE(engine->addViewer(&fatal, {}));
    EXPECT_LT(Clock::now() - started, 3s);
    EXPECT_EQ(UpdateEngineTestAccess::engineState(*engine), updateEngine::State::Stopped);
    EXPECT_EQ(sys::test::linesWith("FATAL", "the viewer fails").size(), 1u);
    EXPECT_EQ(fatal.handlerCount(), 0u) << "the dead engine is no longer subscribed";

    const auto later = Clock::now();
    EXPECT_FALSE(engine->addViewer(&viewer, {}));
    EXPECT_FALSE(engine->moveViewer(&viewer, {}));
    EXPECT_FALSE(engine->removeViewer(&viewer));
    EXPECT_FALSE(engine->sendToViewer(&viewer, {}));
    engine->stop();
    engine.reset();
    EXPECT_LT(Clock::now() - later, 1s) << "answered at once";
    EXPECT_TRUE(viewer.calls().empty());
}

// A viewer whose placement call can be held on the engine thread, as a device window whose
// adapter stopped reading holds it.
class StuckViewer : public RecordingViewer {
public:
    bool setPlacement(const CanvasPlacement& placement) override {
        {
            std::unique_lock guard(stuckLock_);
            if (stuck_) {
                entered_ = true;
                changed_.notify_all();
                changed_.wait(guard, [this] { return !stuck_; });
            }
        }
        return RecordingViewer::setPlacement(placement);
    }
    void stick() {
        std::lock_guard guard(stuckLock_);
        stuck_ = true;
        entered_ = false;
    }
    bool waitUntilHeld() {
        std::unique_lock guard(stuckLock_);
        return changed_.wait_for(guard, 10s, [this] { return entered_; });
    }
    void release() {
        std::lock_guard guard(stuckLock_);
        stuck_ = false;
        changed_.notify_all();
    }

private:
    std::mutex stuckLock_;
    std::condition_variable changed_;
    bool stuck_ = false;
    bool entered_ = false;
};

// The canvas tells a viewer's owner that an addition failed when the engine did not carry it
// out in time; the owner then deletes the viewer. The engine must not add it later, neither when
// the command still waited in the queue nor when the engine was already calling the viewer.
TEST_F(EngineThreadTest, AnAdditionWhoseCallerGaveUpLeavesNoViewerInTheEngine) {
    StuckViewer blocking, queued;
    UpdateEngine engine(nullptr, 300000);
    ASSERT_TRUE(engine.addViewer(&blocking, {}));
    blocking.stick();
    EXPECT_FALSE(engine.moveViewer(&blocking, {}));
    EXPECT_FALSE(engine.addViewer(&queued, {})) << "queued behind the held call";
    blocking.release();
    ASSERT_TRUE(engine.moveViewer(&blocking, {})) << "the engine goes on";
    EXPECT_TRUE(queued.calls().empty());
    EXPECT_EQ(queued.handlerCount(), 0u);

    queued.stick();
    EXPECT_FALSE(engine.addViewer(&queued, {0, 0, 8, 8, 0, 0, 8, 8, 0}))
        << "held inside the addition";
    ASSERT_TRUE(queued.waitUntilHeld());
    queued.release();
    ASSERT_TRUE(engine.moveViewer(&blocking, {}));
    EXPECT_EQ(queued.handlerCount(), 0u) << "the late addition was undone";
    EXPECT_EQ(queued.placement(), CanvasPlacement{});
    EXPECT_TRUE(engine.removeViewer(&blocking));
}

// An owner frees its viewer once the engine no longer listens to it (an adapter's control after
// a removal that outlasted its caller's wait): the engine must be done with the viewer by then.
TEST_F(EngineThreadTest, TheEngineListensToARemovedViewerUntilItHasLetItGo) {
    StuckViewer removed, other;
    UpdateEngine engine(nullptr, 300000);
    ASSERT_TRUE(engine.addViewer(&removed, {}));
    removed.stick();
    EXPECT_FALSE(engine.removeViewer(&removed)) << "held inside the removal";
    ASSERT_TRUE(removed.waitUntilHeld());
    EXPECT_EQ(removed.handlerCount(), 1u) << "the engine is still calling the viewer";
    removed.release();
    ASSERT_TRUE(engine.addViewer(&other, {})) << "the removal is over";
    EXPECT_EQ(removed.handlerCount(), 0u);
    EXPECT_TRUE(engine.removeViewer(&other));
}

// A control of an adapter output holds the views the engine gave it. When the engine dies and
// its canvas goes, the control must not hand those views to the output's next window.
TEST_F(EngineThreadTest, AfterTheEngineDiedItsViewersKeepNoViewOfIt) {
    class ReadingViewer : public RecordingViewer {
    public:
        bool addSurface(std::uint8_t id, const sys::Surface* view) override {
            widths.push_back(view->width);
            return RecordingViewer::addSurface(id, view);
        }
        std::vector<std::int32_t> widths;
    };
    Picture picture(8, 8);
    ReadingViewer first, next;
    nazo::vx3::device::CanvasViewerControl control(&first);
    ThrowingViewer fatal;
    {
        UpdateEngine engine(nullptr);
        const CanvasPlacement placement{0, 0, 8, 8, 0, 0, 8, 8, 0};
        ASSERT_TRUE(engine.addViewer(&control, placement));
        PainterDouble painter;
        painter.setSink(&engine.getUpdateSink());
        painter.write(updateOps::defineSurface(0, 8, 8, "NM32", picture.data(), picture.pitch()));
        painter.write(updateOps::placeSurface(0, {0, 0, 8, 8}, {0, 0, 8, 8}, 0, noColourKey, 0));
        ASSERT_TRUE(eventually([&] { return first.view(0) != nullptr; }, 10000ms));
        EXPECT_FALSE(engine.addViewer(&fatal, {}));
        painter.setSink(nullptr);
    }
    EXPECT_EQ(first.view(0), nullptr) << "the control was told to let go of the view";
    {
        auto locked = control.lock();
        locked->detach();
        locked->attach(&next);
    }
    EXPECT_TRUE(next.widths.empty());
}

// A painter that stopped taking the engine's events (its source's thread is stuck) holds the
// relay's thread in delivery. Meanwhile the engine goes on asking and finishing frames: that
// costs a record of each kind, and once the painter goes on it hears the newest of each.
TEST_F(EngineThreadTest, TheEventRelayKeepsOnlyTheNewestEventOfEachKind) {
    class Downstream : public sys::EventTemplate<UpdateEngineEvent>::Source {};
    class HeldPainter : public sys::EventTemplate<UpdateEngineEvent>::Handler {
    public:
        void handle(const sys::EventTemplate<UpdateEngineEvent>::Source*,
                    const UpdateEngineEvent& event) override {
            std::unique_lock guard(lock_);
            events_.push_back(event);
            changed_.notify_all();
            changed_.wait(guard, [this] { return !held_; });
        }
        bool waitFor(std::size_t count) {
            std::unique_lock guard(lock_);
            return changed_.wait_for(guard, 10s, [&] { return events_.size() >= count; });
        }
        void release() {
            std::lock_guard guard(lock_);
            held_ = false;
            changed_.notify_all();
        }
        std::vector<UpdateEngineEvent> events() {
            std::lock_guard guard(lock_);
            return events_;
        }

    private:
        std::mutex lock_;
        std::condition_variable changed_;
        std::vector<UpdateEngineEvent> events_;
        bool held_ = true;
    };
    Downstream downstream;
    HeldPainter painter;
    downstream.addHandler(&painter);
    {
        EngineEventRelay relay("", downstream);
        relay.start();
        const UpdateEngineEvent finished{0, -1, UpdateEngineEvent::FrameFinished};
        relay.handle(nullptr, {1, -1, UpdateEngineEvent::SyncRequest});
        ASSERT_TRUE(painter.waitFor(1));
        for (std::int32_t id = 2; id <= 5000; ++id) {
            relay.handle(nullptr, {id, -1, UpdateEngineEvent::SyncRequest});
            relay.handle(nullptr, finished);
        }
        EXPECT_EQ(EngineEventRelayTestAccess::queued(relay), 2u);
        painter.release();
        ASSERT_TRUE(painter.waitFor(3));
        relay.stop();
        EXPECT_EQ(painter.events(),
                  (std::vector<UpdateEngineEvent>{{1, -1, UpdateEngineEvent::SyncRequest},
                                                  {5000, -1, UpdateEngineEvent::SyncRequest},
                                                  finished}));
    }
    downstream.removeHandler(&painter);
}

TEST_F(EngineThreadTest, StoppingLeavesQueuedOperationsUnappliedAndRemovesTheViewers) {
    RecordingViewer viewer;
    Picture picture(8, 8);
    {
        UpdateEngine engine(nullptr);
        ASSERT_TRUE(engine.addViewer(&viewer, {0, 0, 8, 8, 0, 0, 8, 8, 0}));
        CanvasMessage message;
        message.values[0] = 7;
        EXPECT_TRUE(engine.sendToViewer(&viewer, message));
        ASSERT_TRUE(eventually([&] { return viewer.calls().size() == 3; }, 5000ms));
        EXPECT_EQ(viewer.calls()[2].id, 7);

        // The viewer takes a frame and never answers it, then asks for the next: the engine
        // owes a render and applies no record until it has made it.
        PainterDouble painter;
        painter.setSink(&engine.getUpdateSink());
        painter.write(updateOps::reset(3, 0));
        painter.write(updateOps::defineSurface(0, 8, 8, "NM32", picture.data(), picture.pitch()));
        painter.write(updateOps::placeSurface(0, {0, 0, 8, 8}, {0, 0, 8, 8}, 0, noColourKey, 0));
        ASSERT_TRUE(eventually([&] { return viewer.renders() == 1; }, 5000ms));
        viewer.answer(canvasViewer::Event::WantsFrame);
        painter.write(updateOps::defineSurface(5, 8, 8, "NM32", picture.data(), picture.pitch()));
        painter.write(updateOps::placeSurface(5, {0, 0, 8, 8}, {0, 0, 8, 8}, 1, noColourKey, 0));
        painter.setSink(nullptr);
    }
    EXPECT_EQ(sys::test::linesWith("WARN", "2 update operations left unapplied").size(), 1u);
    for (const RecordingViewer::Call& call : viewer.calls())
        EXPECT_FALSE(call.what == "addSurface" && call.id == 5) << "a queued record was applied";
    EXPECT_EQ(viewer.placement(), CanvasPlacement{}) << "flushed at the end";
    EXPECT_EQ(viewer.view(0), nullptr);
    EXPECT_EQ(sys::test::linesWith("WARN", "still registered").size(), 1u);
    EXPECT_EQ(viewer.handlerCount(), 0u);
}

} // namespace
} // namespace test
} // namespace vx::dez::update
