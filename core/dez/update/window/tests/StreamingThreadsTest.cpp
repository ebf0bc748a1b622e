// A canvas streaming frames on its real threads (the source's painter, the engine, the viewers'
// own threads) while one viewer or its control misbehaves: each case checks what the others and
// the engine must keep, and runs under ThreadSanitizer as well as AddressSanitizer.

#include "core/dez/device/CanvasViewerControl.h"
#include "core/dez/update/CanvasImpl.h"
#include "core/dez/update/window/tests/StrategyDouble.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/tests/engines/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace vx::dez::update::test::streaming {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t W = 32;
constexpr std::int32_t H = 24;
constexpr CanvasPlacement whole{0, 0, W, H, 0, 0, W, H, 0};

template <class Condition> bool eventually(Condition condition) {
    const auto end = Clock::now() + 10s;
    while (!condition()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// A source in synchronisation mode 2 on its own thread: it answers every request of the engine
// with a frame (a damaged corner, the answer, the end of frame and the present). Each frame also
// either places its surface anew, so that the engine replaces the views and rebuilds its canvas
// state, or flips to its other buffer, which the engine relabels in its canvas state in place;
// both while viewers still read the last frame.
class StreamingPainter : public Painter {
public:
    enum class Frames { Replacing, Flipping };

    // Set before start.
    Frames frames = Frames::Replacing;

    ~StreamingPainter() override { stop(); }

    void setUpdateSink(sys::FifoWriter<_UpdateOp>* sink) override {
        std::lock_guard guard(lock_);
        sink_ = sink;
    }
    void resume(std::int32_t, std::int32_t, std::int32_t) override {
        {
            std::lock_guard guard(lock_);
            ++requests_;
        }
        changed_.notify_all();
    }
    void pause(std::int32_t) override {}

    void start() {
        thread_ = std::thread([this] { run(); });
    }
    void stop() {
        {
            std::lock_guard guard(lock_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

private:
    // Waits for room under the lock in short steps, so that a detach never waits long; false
    // once the painter has no sink.
    bool write(const _UpdateOp& op) {
        while (true) {
            std::unique_lock guard(lock_);
            if (sink_ == nullptr || stopping_)
                return false;
            if (!sink_->isFull()) {
                sink_->Add(op);
                return true;
            }
            sink_->getNotFullWaitable().wait(20000);
        }
    }
    void place(std::int32_t frame) {
        const sys::geometry::RectL to = frame % 2 == 1 ? sys::geometry::RectL{0, 0, W / 2, H / 2}
                                                       : sys::geometry::RectL{0, 0, W, H};
        write(updateOps::placeSurface(0, {0, 0, W, H}, to, 0, noColourKey, 0));
    }
    bool waitForRequest() {
        std::unique_lock guard(lock_);
        changed_.wait_for(guard, 50ms, [this] { return stopping_ || requests_ > answered_; });
        if (stopping_ || requests_ == answered_)
            return false;
        answered_ = requests_;
        return true;
    }
    void run() {
        write(updateOps::reset(8, 1));
        write(updateOps::defineSurface(0, W, H, "NM32", pixels_.data(), W * 4));
        write(updateOps::defineSurface(1, W, H, "NM32", pixels_.data(), W * 4));
        place(0);
        for (std::int32_t frame = 1;; ++frame) {
            {
                std::lock_guard guard(lock_);
                if (stopping_)
                    return;
            }
            if (!waitForRequest())
                continue;
            const auto shown = static_cast<std::uint8_t>(frame % 2);
            if (frames == Frames::Replacing) {
                place(frame);
                write(updateOps::damage(0, {0, 0, 8, 8}));
            } else {
                write(updateOps::flip(static_cast<std::uint8_t>(1 - shown), shown));
            }
            write(updateOps::mark(UpdateOpKind::SyncAnswer));
            write(updateOps::mark(UpdateOpKind::EndOfFrame));
            write(updateOps::mark(UpdateOpKind::Present));
        }
    }

    const std::vector<std::uint32_t> pixels_ = std::vector<std::uint32_t>(W * H, 0x00336699);
    std::mutex lock_;
    std::condition_variable changed_;
    sys::FifoWriter<_UpdateOp>* sink_ = nullptr;
    std::uint64_t requests_ = 0;
    std::uint64_t answered_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

// A viewer that encodes on a thread of its own, as the contract lets it: it reads the damage
// map, the frame record and its views after render has returned, until it answers. It can be
// made to go silent on its next frame, or to hold the engine inside setPlacement. Like a device
// window, whose configuration calls wait for the renders queued before them, it finishes the
// frame it reads before its removal (the empty placement) returns, and drops those not begun.
class ThreadedViewer : public ICanvasViewer {
public:
    ThreadedViewer() : worker_([this] { work(); }) {}
    ~ThreadedViewer() override {
        {
            std::lock_guard guard(lock_);
            ending_ = true;
            silent_ = false;
            holdingPlacement_ = false;
        }
        changed_.notify_all();
        worker_.join();
    }

    bool setPlacement(const CanvasPlacement& placement) override {
        std::unique_lock guard(lock_);
        ++placements_;
        changed_.notify_all();
        changed_.wait(guard, [this] { return !holdingPlacement_; });
        if (placement == CanvasPlacement{}) {
            owed_ -= frames_.size();
            frames_.clear();
            changed_.wait(guard, [this] { return !encoding_; });
        }
        return true;
    }
    bool addSurface(std::uint8_t id, const sys::Surface* view) override {
        std::lock_guard guard(lock_);
        views_[id] = view;
        return true;
    }
    bool removeSurface(std::uint8_t id) override {
        std::lock_guard guard(lock_);
        views_.erase(id);
        return true;
    }
    bool setCanvasState(const sys::CompositionMap& composition) override {
        std::lock_guard guard(lock_);
        state_ = composition;
        return true;
    }
    bool render(std::uint32_t frameNumber, const sys::DamageMap& damage,
                const FrameInfo& info) override {
        {
            std::lock_guard guard(lock_);
            if (owed_ != 0)
                ++handedWhileOwing_;
            ++owed_;
            ++handed_;
            std::vector<const sys::Surface*> views;
            for (const auto& [id, view] : views_)
                views.push_back(view);
            frames_.push_back({frameNumber, &damage, &info, std::move(views)});
        }
        changed_.notify_all();
        return true;
    }
    bool signalIdle() override { return true; }
    bool deliverMessage(const CanvasMessage&) override { return true; }

    void goSilentOnNextFrame() {
        std::lock_guard guard(lock_);
        silent_ = true;
        silentFrameTaken_ = false;
    }
    bool waitUntilSilentWithAFrame() {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, 10s, [this] { return silentFrameTaken_; });
    }
    void answerAgain() {
        {
            std::lock_guard guard(lock_);
            silent_ = false;
        }
        changed_.notify_all();
    }
    void holdPlacements() {
        std::lock_guard guard(lock_);
        holdingPlacement_ = true;
    }
    bool waitForPlacementHeld() {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, 10s, [this] { return placements_ > 0; });
    }
    void releasePlacements() {
        {
            std::lock_guard guard(lock_);
            holdingPlacement_ = false;
        }
        changed_.notify_all();
    }

    std::uint64_t answered() const {
        std::lock_guard guard(lock_);
        return answered_;
    }
    std::uint64_t handed() const {
        std::lock_guard guard(lock_);
        return handed_;
    }
    // Renders that came while an earlier frame was still unanswered: the engine then counted a
    // frame as ended that this viewer had not answered.
    std::uint64_t handedWhileOwing() const {
        std::lock_guard guard(lock_);
        return handedWhileOwing_;
    }
    // Frames whose record changed while the viewer read it.
    std::uint64_t recordsChanged() const {
        std::lock_guard guard(lock_);
        return recordsChanged_;
    }

private:
    struct Frame {
        std::uint32_t number = 0;
        const sys::DamageMap* damage = nullptr;
        const FrameInfo* info = nullptr;
        std::vector<const sys::Surface*> views;
    };

    // What an encoder reads of a frame: every damaged cell through the views.
    static std::uint64_t encode(const Frame& frame) {
        std::uint64_t sum = 0;
        auto at = frame.damage->begin();
        do {
            if (at.cell->value.kind != sys::DamageCell::Damaged)
                continue;
            const sys::geometry::RectL cell = at.rect();
            for (const sys::Surface* view : frame.views) {
                std::uint32_t pixel = 0;
                view->readXrgb({static_cast<double>(cell.x), static_cast<double>(cell.y), 1, 1},
                               &pixel);
                sum += pixel;
            }
        } while (at.next());
        return sum;
    }

    void work() {
        while (true) {
            Frame frame;
            {
                std::unique_lock guard(lock_);
                changed_.wait(guard, [this] { return ending_ || !frames_.empty(); });
                if (ending_)
                    return;
                frame = frames_.front();
                frames_.pop_front();
                encoding_ = true;
                if (silent_) {
                    silentFrameTaken_ = true;
                    changed_.notify_all();
                    changed_.wait(guard, [this] { return !silent_; });
                }
            }
            const FrameInfo before = *frame.info;
            checksum_ += encode(frame);
            // Encoding takes a while: the engine asks the source for the next frame meanwhile.
            std::this_thread::sleep_for(3ms);
            const FrameInfo after = *frame.info;
            checksum_ += encode(frame);
            {
                std::lock_guard guard(lock_);
                if (before.updateStartTime != after.updateStartTime ||
                    before.averageFrameTime != after.averageFrameTime)
                    ++recordsChanged_;
                --owed_;
                ++answered_;
                encoding_ = false;
            }
            changed_.notify_all();
            notify(canvasViewer::Event{this, canvasViewer::Event::FrameDone,
                                       static_cast<std::int32_t>(frame.number), 0});
        }
    }

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::map<std::uint8_t, const sys::Surface*> views_;
    sys::CompositionMap state_;
    std::deque<Frame> frames_;
    std::uint64_t owed_ = 0;
    std::uint64_t handed_ = 0;
    std::uint64_t answered_ = 0;
    std::uint64_t handedWhileOwing_ = 0;
    std::uint64_t recordsChanged_ = 0;
    std::uint64_t placements_ = 0;
    std::uint64_t checksum_ = 0;
    bool silent_ = false;
    bool silentFrameTaken_ = false;
    bool holdingPlacement_ = false;
    bool encoding_ = false;
    bool ending_ = false;
    std::thread worker_;
};

// A viewer whose first call kills the engine thread.
class FatalViewer : public ThreadedViewer {
public:
    bool setPlacement(const CanvasPlacement&) override {
        throw sys::InternalError("the viewer fails", 0);
    }
};

// Whether the window's strategy was handed a frame since its record was cleared.
bool rendered(const StrategyRecord& record) {
    const std::vector<std::string> calls = record.calls();
    return std::any_of(calls.begin(), calls.end(),
                       [](const std::string& call) { return call.rfind("render", 0) == 0; });
}

class StreamingThreadsTest : public ::testing::Test {
protected:
    void SetUp() override { sys::test::clearLines(); }
    void TearDown() override { endStreaming(); }

    void endStreaming() {
        painter.stop();
        canvas.reset();
    }
    // Held after a test's own viewers: the canvas lets them go before they are destroyed, on
    // every way out of the test.
    struct StreamingEnd {
        StreamingThreadsTest& test;
        ~StreamingEnd() { test.endStreaming(); }
    };

    // Streams to what was added until the test ends.
    void stream(std::uint32_t engineSyncTimeoutUs = UpdateEngine::SyncTimeoutUs) {
        canvas = std::make_unique<CanvasImpl>(nullptr, engineSyncTimeoutUs);
        for (ICanvasViewer* viewer : viewers)
            canvas->addViewer(viewer, whole);
        canvas->attachPainter(&painter);
        painter.start();
    }
    // Until the viewer has answered `more` frames beyond what it has answered now.
    static bool answersMore(const ThreadedViewer& viewer, std::uint64_t more) {
        const std::uint64_t from = viewer.answered();
        return eventually([&] { return viewer.answered() >= from + more; });
    }

    // Built before the canvas and the painter, so that both go first.
    ThreadedViewer lively;
    std::vector<ICanvasViewer*> viewers{&lively};
    StreamingPainter painter;
    std::unique_ptr<CanvasImpl> canvas;
};

// In mode 2 the source answers the next request while a viewer still encodes the last frame:
// the record that viewer reads does not change under it.
TEST_F(StreamingThreadsTest, InModeTwoTheNextFramesAnswerLeavesTheRecordAViewerReadsAlone) {
    stream();
    ASSERT_TRUE(answersMore(lively, 40));
    EXPECT_EQ(lively.recordsChanged(), 0u);
    EXPECT_EQ(lively.handedWhileOwing(), 0u);
}

// A viewer silent past the engine's bound is given up while the other goes on, with views
// replaced every frame; when it answers, it reads what it was handed, its answer ends its own
// frame only, and it is handed frames again.
TEST_F(StreamingThreadsTest, AViewerSilentPastItsBoundThenAnsweringTouchesNothingFreed) {
    ThreadedViewer silent;
    viewers.push_back(&silent);
    const StreamingEnd end{*this};
    stream();
    ASSERT_TRUE(answersMore(silent, 3));
    silent.goSilentOnNextFrame();
    ASSERT_TRUE(silent.waitUntilSilentWithAFrame());
    ASSERT_TRUE(eventually([] { return !sys::test::linesWith("WARN", "given up").empty(); }));
    ASSERT_TRUE(answersMore(lively, 10)) << "the other viewer goes on";
    EXPECT_EQ(silent.handedWhileOwing(), 0u) << "handed a frame before it answered";
    silent.answerAgain();
    ASSERT_TRUE(answersMore(silent, 5)) << "it is handed frames again";
    EXPECT_EQ(silent.handedWhileOwing(), 0u) << "a frame it had not answered was ended for it";
    EXPECT_EQ(lively.handedWhileOwing(), 0u);
}

// Device code moves a control from one window to another while frames stream: what it replays
// into the new window is its own copy, never the engine's live state.
TEST_F(StreamingThreadsTest, AControlAttachedWhileFramesStreamReplaysItsOwnCopy) {
    OutputDouble first, second;
    nazo::vx3::device::CanvasViewerControl control(first.window.get());
    viewers.push_back(&control);
    const StreamingEnd end{*this};
    painter.frames = StreamingPainter::Frames::Flipping;
    stream();
    ASSERT_TRUE(first.record.waitFor("render 3"));
    OutputDouble* target = &first;
    for (int attach = 0; attach < 50; ++attach) {
        target = target == &first ? &second : &first;
        target->record.clear();
        {
            auto locked = control.lock();
            locked->detach();
            locked->attach(target->window.get());
        }
        ASSERT_TRUE(eventually([&] { return rendered(target->record); }))
            << "attach " << attach << ": the new window is handed frames";
    }
    ASSERT_TRUE(answersMore(lively, 5));
    control.lock()->detach();
}

// A viewer holds the engine inside its addition past the canvas's synchronous bound, and a
// second addition waits behind it: both callers hear of the failure and may free their viewers,
// so the engine neither adds the queued one later nor keeps the held one once it returns.
TEST_F(StreamingThreadsTest, AViewerThatBlocksPastTheSynchronousBoundIsNotKept) {
    auto blocking = std::make_unique<ThreadedViewer>();
    auto queued = std::make_unique<ThreadedViewer>();
    const StreamingEnd end{*this};
    stream(300000);
    ASSERT_TRUE(answersMore(lively, 3));
    blocking->holdPlacements();
    EXPECT_THROW(canvas->addViewer(blocking.get(), whole), sys::ErrorCodeException);
    ASSERT_TRUE(blocking->waitForPlacementHeld());
    EXPECT_THROW(canvas->addViewer(queued.get(), whole), sys::ErrorCodeException);
    queued.reset();
    blocking->releasePlacements();
    ASSERT_TRUE(answersMore(lively, 5)) << "the engine goes on";
    EXPECT_EQ(blocking->handed(), 0u) << "the addition was undone";
    EXPECT_EQ(blocking->handlerCount(), 0u);
    blocking.reset();
    ASSERT_TRUE(answersMore(lively, 3));
}

// The engine dies while frames stream to a control; the canvas goes; the control is attached to
// a new window: it hands the window no view of the dead engine.
TEST_F(StreamingThreadsTest, AfterTheEngineDiedAndItsCanvasWentAControlHandsOnNoView) {
    OutputDouble first, next;
    nazo::vx3::device::CanvasViewerControl control(first.window.get());
    FatalViewer fatal;
    viewers.push_back(&control);
    const StreamingEnd end{*this};
    stream();
    ASSERT_TRUE(first.record.waitFor("render 3"));
    EXPECT_THROW(canvas->addViewer(&fatal, whole), sys::ErrorCodeException);
    EXPECT_EQ(sys::test::linesWith("FATAL", "the viewer fails").size(), 1u);
    painter.stop();
    canvas.reset();
    {
        auto locked = control.lock();
        locked->detach();
        locked->attach(next.window.get());
    }
    for (const std::string& call : next.calls())
        EXPECT_NE(call.rfind("addSurface", 0), 0u) << call;
    control.lock()->detach();
}

} // namespace
} // namespace vx::dez::update::test::streaming
