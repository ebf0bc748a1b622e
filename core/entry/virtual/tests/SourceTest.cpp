#include "core/entry/virtual/Source.h"
#include "core/entry/virtual/Painter.h"
#include "core/entry/virtual/tests/VirtualDoubles.h"

#include "core/dez/ViewerCapabilities.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace vx::tk::posixvxm {

struct SourceTestAccess {
    static SourceEngine& engine(Source& source) { return source.engine(); }
    static sys::DisplayMode requestedMode(const Source& source) { return source.requestedMode(); }
};

namespace {

class RecordedSourceEvents : public sys::EventTemplate<dez::SourceEvent>::Handler {
public:
    void handle(const sys::EventTemplate<dez::SourceEvent>::Source*,
                const dez::SourceEvent& event) override {
        std::lock_guard<std::mutex> lock(lock_);
        events_.push_back(event);
    }
    std::vector<dez::SourceEvent> events() const {
        std::lock_guard<std::mutex> lock(lock_);
        return events_;
    }

private:
    mutable std::mutex lock_;
    std::vector<dez::SourceEvent> events_;
};

// A display source over two host buffers whose canvas hands the painter a recording sink, with
// its source events recorded.
struct SourceWorld {
    explicit SourceWorld(std::int32_t w = 256, std::int32_t h = 128,
                         std::uint32_t postBoundUs = SourceEngine::PostBoundUs) {
        SourceSetup setup;
        setup.postBoundUs = postBoundUs;
        setup.parts.painterFactory = std::make_unique<PainterFactory>();
        auto kept = canvas;
        setup.parts.canvasFactory = [kept](const sys::Identity&) { return kept; };
        setup.preferredMode = {w, h, 32, 60};
        source = std::make_unique<Source>(std::move(setup));
        source->dez::SourceConnection::addHandler(&events);
        for (int i = 0; i < 2; ++i) {
            buffers[i].assign(static_cast<std::size_t>(w) * h * 4, 0);
            source->addSurface(reinterpret_cast<std::uint64_t>(buffers[i].data()),
                               static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(w),
                               static_cast<std::uint32_t>(h), w * 4, true);
        }
    }
    ~SourceWorld() {
        source->dez::SourceConnection::removeHandler(&events);
        source.reset();
    }

    test::RecordingSink sink;
    std::shared_ptr<test::SinkCanvas> canvas = std::make_shared<test::SinkCanvas>(sink);
    std::vector<std::uint8_t> buffers[2];
    RecordedSourceEvents events;
    std::unique_ptr<Source> source;
};

int framesEnded(const test::RecordingSink& sink) {
    int ended = 0;
    for (const int kind : sink.kinds())
        ended += kind == static_cast<int>(dez::update::UpdateOpKind::EndOfFrame) ? 1 : 0;
    return ended;
}

template <class Condition> bool sourceEventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(Source, FlushReturnsAfterEveryCommandBeforeIt) {
    SourceWorld display;
    display.source->setMode({256, 128, 32, 60});
    display.source->presentDirtyRects(0, {{0, 0, 10, 10}, {20, 20, 5, 5}});
    display.source->flush();
    std::vector<sys::geometry::RectL> damaged;
    for (const dez::update::_UpdateOp& op : display.sink.ops()) {
        if (op.kind() == dez::update::UpdateOpKind::Damage && op.damage.width < 256)
            damaged.push_back({op.damage.x, op.damage.y, op.damage.width, op.damage.height});
    }
    EXPECT_EQ(damaged, (std::vector<sys::geometry::RectL>{{0, 0, 10, 10}, {20, 20, 5, 5}}));
    const std::vector<dez::SourceEvent> events = display.events.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().kind, dez::SourceEvent::NotifyMode);
}

TEST(Source, StateChangesAreSentOnlyWhenTheStateChanges) {
    SourceWorld display;
    display.source->setStateOn();
    display.source->flush();
    EXPECT_TRUE(display.events.events().empty());
    display.source->setStateOff();
    display.source->setStateOn();
    display.source->flush();
    const std::vector<dez::SourceEvent> events = display.events.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].state.state, dez::State::StateOff);
    EXPECT_EQ(events[1].state.state, dez::State::StateOn);
}

TEST(Source, RotationRequestsAreAnsweredWithoutChangingTheSource) {
    SourceWorld display;
    display.source->requestRotation(sys::geometry::Rotation::Rotate270);
    display.source->flush();
    const std::vector<dez::SourceEvent> events = display.events.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, dez::SourceEvent::NotifyRotation);
    EXPECT_EQ(events[0].rotation, sys::geometry::Rotation::Rotate270);
    EXPECT_EQ(events[0].rotationDetail, 0);
}

// The host asks a display's modes from any of its threads: each caller gets a copy of its own,
// which no other caller's question rewrites while it reads it.
TEST(Source, TwoHostThreadsAskTheModesAtOnce) {
    SourceSetup setup;
    setup.parts.painterFactory = std::make_unique<PainterFactory>();
    Source source(std::move(setup));
    source.requestMode(std::make_shared<dez::ViewerCapabilities>(
        sys::DisplayMode{1920, 1080, 32, 60},
        sys::DisplayModes{{1280, 720, 32, 60}, {1920, 1080, 32, 60}}, sys::DisplayModes{},
        sys::MonitorSpec{}, "viewer", dez::ViewerRecord{}, 0));
    source.flush();
    const auto ask = [&source] {
        std::size_t seen = 0;
        for (int i = 0; i < 300; ++i) {
            const sys::DisplayModes modes = source.getModes();
            const sys::DisplayMode mode = source.getMode();
            seen += modes.size() + (mode.width != 0 ? 1 : 0);
        }
        return seen;
    };
    std::future<std::size_t> other = std::async(std::launch::async, ask);
    const std::size_t here = ask();
    EXPECT_EQ(other.get(), here);
}

TEST(Source, RequestModeTakesTheBestMatchOfThePreferredMode) {
    SourceSetup setup;
    setup.parts.painterFactory = std::make_unique<PainterFactory>();
    Source source(std::move(setup));
    auto viewer = std::make_shared<dez::ViewerCapabilities>(
        sys::DisplayMode{1920, 1080, 32, 60},
        sys::DisplayModes{{1280, 720, 32, 60}, {1920, 1080, 32, 60}}, sys::DisplayModes{},
        sys::MonitorSpec{}, "viewer", dez::ViewerRecord{}, 0);
    source.requestMode(viewer);
    EXPECT_EQ(SourceTestAccess::requestedMode(source), (sys::DisplayMode{1920, 1080, 32, 60}));
    source.flush();
    EXPECT_EQ(source.getModes().size(), 2u);
    auto empty = std::make_shared<dez::ViewerCapabilities>(
        sys::DisplayMode{1920, 1080, 32, 60}, sys::DisplayModes{}, sys::DisplayModes{},
        sys::MonitorSpec{}, "viewer", dez::ViewerRecord{}, 0);
    EXPECT_ANY_THROW(source.requestMode(empty));
}

TEST(Source, HeldEnginesCarryOutCommandsButTakeNoFrames) {
    SourceWorld display;
    display.source->setMode({256, 128, 32, 60});
    display.source->hold();
    display.source->flush();
    // The painter's attachment ended a frame of its own.
    const int attached = framesEnded(display.sink);
    display.source->presentDirtyRects(0, {{0, 0, 10, 10}});
    display.source->flush();
    SourceTestAccess::engine(*display.source).logic().painter()->resume(0, 0, 0);
    display.source->nudge();
    display.source->flush();
    EXPECT_EQ(framesEnded(display.sink), attached);
    // Started again, the engine takes the frame it put off (and may end later ones of its own).
    display.source->start();
    display.source->flush();
    EXPECT_TRUE(sourceEventually([&] { return framesEnded(display.sink) > attached; }));
}

// Stops the engine thread in the middle of a batch: once armed, the first reset it writes waits
// there until the test releases it. Declared before the display, so that the observer it sets
// stays valid until the engine thread has ended.
struct EngineHold {
    // Set before the engine has a painter to write with.
    void observe(SourceWorld& display) {
        display.sink.observer = [this](const dez::update::_UpdateOp& op) {
            if (!armed.load() || op.kind() != dez::update::UpdateOpKind::Reset ||
                heldUp.exchange(true))
                return;
            sourceEventually([this] { return released.load(); });
        };
    }
    // Arms the hold and posts a flush to the engine; true once the engine waits in it.
    bool holdInAFlush(SourceWorld& display) {
        armed = true;
        SourceCommand flush;
        flush.code = SourceCommand::Flush;
        SourceTestAccess::engine(*display.source).post(flush);
        return sourceEventually([this] { return heldUp.load(); });
    }

    std::atomic<bool> armed{false};
    std::atomic<bool> heldUp{false};
    std::atomic<bool> released{false};
};

// Commands queued behind a running engine's batch: the hold, the damage, the resume's wake and
// the start are carried out together, and the start still ends with the frame step it owes,
// with no command after it.
TEST(Source, AStartQueuedBehindARunningBatchTakesTheFramePutOff) {
    EngineHold hold;
    SourceWorld display;
    hold.observe(display);
    display.source->setMode({256, 128, 32, 60});
    display.source->flush();
    const int attached = framesEnded(display.sink);
    // Armed once the attachment is done: the engine waits in its batch while the commands queue.
    ASSERT_TRUE(hold.holdInAFlush(display));
    display.source->hold();
    display.source->presentDirtyRects(0, {{0, 0, 10, 10}});
    SourceTestAccess::engine(*display.source).logic().painter()->resume(0, 0, 0);
    display.source->start();
    hold.released = true;
    EXPECT_TRUE(sourceEventually([&] { return framesEnded(display.sink) > attached; }));
}

// The update engine's resume wakes an idle engine thread, which then takes the frame.
TEST(Source, ThePaintersResumeWakesTheEngine) {
    SourceWorld display;
    display.source->setMode({256, 128, 32, 60});
    display.source->presentDirtyRects(1, {{0, 0, 10, 10}});
    display.source->flush();
    const int attached = framesEnded(display.sink);
    display.source->nudge();
    display.source->flush();
    EXPECT_EQ(framesEnded(display.sink), attached);
    SourceTestAccess::engine(*display.source).logic().painter()->resume(0, 0, 0);
    EXPECT_TRUE(sourceEventually([&] { return framesEnded(display.sink) == attached + 1; }));
}

// A display thread stuck in a command costs the host's threads the post bound once: the posts
// that find its queue full give up, and once the thread goes on the host's commands reach it
// again.
TEST(Source, PostsToAStuckThreadGiveUpAfterTheBound) {
    EngineHold hold;
    SourceWorld display(256, 128, 100000);
    hold.observe(display);
    display.source->setMode({256, 128, 32, 60});
    display.source->flush();
    ASSERT_TRUE(hold.holdInAFlush(display));
    // Nine fit behind the stuck flush; the rest are dropped. The thread stays stuck meanwhile.
    auto posting = std::async(std::launch::async, [&] {
        for (int frame = 0; frame < 20; ++frame)
            display.source->presentDirtyRects(frame % 2, {{frame, 0, 8, 8}});
        display.source->flush();
    });
    const bool returned = posting.wait_for(std::chrono::seconds(8)) == std::future_status::ready;
    hold.released = true;
    posting.wait();
    EXPECT_TRUE(returned) << "the host's posts waited for the stuck thread";
    const int ended = framesEnded(display.sink);
    display.source->presentDirtyRects(0, {{100, 100, 8, 8}});
    SourceTestAccess::engine(*display.source).logic().painter()->resume(0, 0, 0);
    EXPECT_TRUE(sourceEventually([&] { return framesEnded(display.sink) > ended; }));
}

// Wakes from the update engine's thread while host threads fill the queue: none waits for the
// other. (A wake may be wiped by the frame end it raced; the engine's last one takes the frame.)
TEST(Source, WakesNeverWaitForAFullQueue) {
    SourceWorld display;
    display.source->setMode({256, 128, 32, 60});
    display.source->flush();
    std::atomic<bool> done{false};
    std::thread engineEvents([&] {
        while (!done.load()) {
            SourceTestAccess::engine(*display.source).logic().painter()->resume(0, 0, 0);
            std::this_thread::yield();
        }
    });
    for (int frame = 0; frame < 300; ++frame)
        display.source->presentDirtyRects(frame % 2, {{frame % 200, 0, 8, 8}});
    display.source->flush();
    done = true;
    engineEvents.join();
    SourceTestAccess::engine(*display.source).logic().painter()->resume(0, 0, 0);
    EXPECT_TRUE(sourceEventually(
        [&] { return SourceTestAccess::engine(*display.source).logic().pending() == 0; }));
}

// One wake per frame, racing the host's one present, each after the last frame has ended (as the
// engine's requests come): whichever comes second, the frame is taken with nothing posted after
// them, so a wake that is never posted shows.
TEST(Source, AWakeRacingAPresentIsNeverLost) {
    SourceWorld display;
    display.source->setMode({256, 128, 32, 60});
    display.source->flush();
    for (int frame = 0; frame < 300; ++frame) {
        const int ended = framesEnded(display.sink);
        std::thread engineEvents(
            [&] { SourceTestAccess::engine(*display.source).logic().painter()->resume(0, 0, 0); });
        display.source->presentDirtyRects(frame % 2, {{frame % 200, 0, 8, 8}});
        engineEvents.join();
        ASSERT_TRUE(sourceEventually([&] { return framesEnded(display.sink) > ended; }))
            << "frame " << frame;
    }
}

} // namespace
} // namespace vx::tk::posixvxm
