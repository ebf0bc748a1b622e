/*
 * Tests the canvas from both of its ends: a painter double writes update operations into the sink
 * the canvas gives it, and output doubles record which calls reach the strategy behind a real
 * device window. Between the two runs the update engine, which the canvas makes only when needed.
 * Frames cross threads, so tests wait on an output's record before they check it. Log lines are
 * shared by the whole process and are cleared before each test.
 */
#include "core/dez/update/CanvasImpl.h"
#include "core/dez/device/CanvasViewerControl.h"
#include "core/dez/update/CanvasPlacementText.h"
#include "core/dez/update/UpdateEngineLogic.h"
#include "core/dez/update/window/DeviceWindow.h"
#include "core/dez/update/window/tests/StrategyDouble.h"
#include "core/sys/engines/CommandQueue.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/tests/engines/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace vx::dez::update {

// Reads the canvas's private members under its own viewers lock, as the engine's thread may be at
// work meanwhile.
struct CanvasImplTestAccess {
    // Whether the canvas has made its engine yet.
    static bool hasEngine(const CanvasImpl& canvas) {
        sys::ScopedLock lock(canvas.viewersLock_);
        return canvas.engine_ != nullptr;
    }
    // Answers false and leaves placement untouched when the canvas does not hold the viewer.
    static bool placementOf(const CanvasImpl& canvas, ICanvasViewer* viewer,
                            CanvasPlacement& placement) {
        sys::ScopedLock lock(canvas.viewersLock_);
        const auto found = canvas.viewers_.find(viewer);
        if (found == canvas.viewers_.end())
            return false;
        placement = found->second;
        return true;
    }
};

namespace test {
namespace {

using nazo::vx3::device::CanvasViewerControlFactory;

constexpr std::int32_t W = 32;
constexpr std::int32_t H = 24;
// Both rectangles are 32 by 24, so the canvas is shown unscaled. The doubles record the width,
// hence "setPlacement 32" in the tests below.
constexpr CanvasPlacement whole{0, 0, W, H, 0, 0, W, H, 0};

// A source's painter: writes under its lock and waits there for room, as the sources do.
class PainterDouble : public Painter {
public:
    void setUpdateSink(sys::FifoWriter<_UpdateOp>* sink) override {
        std::lock_guard guard(lock_);
        sink_ = sink;
        // One entry for each call, true for a sink and false for null: an attach followed by a
        // detach reads {true, false}.
        sinks_.push_back(sink != nullptr);
    }
    void resume(std::int32_t syncId, std::int32_t frameValue, std::int32_t framesHeld) override {
        std::lock_guard guard(lock_);
        calls_.push_back("resume " + std::to_string(syncId) + " " + std::to_string(frameValue) +
                         " " + std::to_string(framesHeld));
    }
    void pause(std::int32_t framesHeld) override {
        std::lock_guard guard(lock_);
        calls_.push_back("pause " + std::to_string(framesHeld));
    }
    void write(const _UpdateOp& op) {
        std::lock_guard guard(lock_);
        // The lock stays held during the wait, so a setUpdateSink from another thread blocks until
        // there was room and the operation was added. The test is repeated after each wait, as a
        // wait may end with the ring still full.
        while (sink_->isFull())
            sink_->getNotFullWaitable().wait(500000);
        sink_->Add(op);
    }
    void frameEnd() {
        // The three marks close a frame in this order; firstFrame and damageFrame both end with
        // them.
        write(updateOps::mark(UpdateOpKind::SyncAnswer));
        write(updateOps::mark(UpdateOpKind::EndOfFrame));
        write(updateOps::mark(UpdateOpKind::Present));
    }
    // A reset, one surface over the whole canvas, and a frame.
    void firstFrame(const std::vector<std::uint32_t>& pixels) {
        write(updateOps::reset(8, 0));
        // The operation carries a pointer to the pixels, not the pixels, so the caller's vector
        // has to outlive its use. A row is W * 4 = 128 bytes.
        write(updateOps::defineSurface(0, W, H, "NM32", pixels.data(), W * 4));
        write(updateOps::placeSurface(0, {0, 0, W, H}, {0, 0, W, H}, 0, noColourKey, 0));
        frameEnd();
    }
    void damageFrame() {
        write(updateOps::damage(0, {0, 0, 8, 8}));
        frameEnd();
    }
    std::vector<bool> sinks() const {
        std::lock_guard guard(lock_);
        return sinks_;
    }
    std::vector<std::string> calls() const {
        std::lock_guard guard(lock_);
        return calls_;
    }

private:
    mutable std::mutex lock_;
    sys::FifoWriter<_UpdateOp>* sink_ = nullptr;
    std::vector<bool> sinks_;
    std::vector<std::string> calls_;
};

class CanvasImplTest : public ::testing::Test {
protected:
    void SetUp() override { sys::test::clearLines(); }

    // The fixture's members outlive the canvases, which are locals of the test bodies: the pixels
    // stay readable and the painter can still be told to let go of its sink.
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(W * H, 0x00336699);
    PainterDouble painter;
};

TEST_F(CanvasImplTest, APlacementWithAnEmptySizeIsRefused) {
    // A zero or negative width or height, tried in both rectangles: one bad side is enough for a
    // refusal.
    const CanvasPlacement cases[] = {
        {0, 0, 0, H, 0, 0, W, H, 0},  {0, 0, W, 0, 0, 0, W, H, 0},  {0, 0, W, H, 0, 0, 0, H, 0},
        {0, 0, W, H, 0, 0, W, -1, 0}, {0, 0, -5, H, 0, 0, W, H, 0},
    };
    CanvasImpl canvas(nullptr);
    OutputDouble output;
    for (const CanvasPlacement& placement : cases) {
        try {
            canvas.addViewer(output.window.get(), placement);
            ADD_FAILURE() << placementText(placement) << " was taken";
        } catch (const sys::ErrorCodeException& error) {
            EXPECT_EQ(error.getCode(), 3);
        }
    }
    EXPECT_FALSE(CanvasImplTestAccess::hasEngine(canvas)) << "a refused viewer makes no engine";
    // One warning for each refused placement, five in all.
    EXPECT_EQ(sys::test::linesWith("WARN", "empty placement").size(), std::size(cases));
    CanvasPlacement kept;
    EXPECT_FALSE(CanvasImplTestAccess::placementOf(canvas, output.window.get(), kept));
    EXPECT_THROW(canvas.moveViewer(output.window.get(), whole), sys::ErrorCodeException)
        << "a viewer that was never added cannot move";
}

TEST_F(CanvasImplTest, TheEngineIsMadeByTheFirstViewerOrPainter) {
    OutputDouble output;
    {
        CanvasImpl canvas(nullptr);
        // None of these three calls has anything to act on: the viewer was not added and no
        // painter is attached. They must neither fail nor make an engine.
        canvas.sendToViewer(output.window.get(), {});
        canvas.attachPainter(nullptr);
        canvas.removeViewer(output.window.get());
        EXPECT_FALSE(CanvasImplTestAccess::hasEngine(canvas));
        canvas.attachPainter(&painter);
        EXPECT_TRUE(CanvasImplTestAccess::hasEngine(canvas));
        EXPECT_EQ(painter.sinks(), std::vector<bool>{true}) << "the sink at once";
        canvas.attachPainter(&painter);
        EXPECT_EQ(painter.sinks(), (std::vector<bool>{true, false, true}))
            << "the same painter again is detached, then attached";
        canvas.attachPainter(nullptr);
    }
    // A second canvas, since the first already had its engine from the painter; here the viewer
    // has to be what makes it.
    CanvasImpl canvas(nullptr);
    canvas.addViewer(output.window.get(), whole);
    EXPECT_TRUE(CanvasImplTestAccess::hasEngine(canvas));
    EXPECT_TRUE(output.saw("setPlacement 32")) << "the engine placed the viewer";
    // The same sizes that addViewer refuses are taken here and recorded as they are.
    canvas.moveViewer(output.window.get(), {0, 0, 0, 0, 0, 0, 0, 0, 0});
    CanvasPlacement kept;
    ASSERT_TRUE(CanvasImplTestAccess::placementOf(canvas, output.window.get(), kept));
    EXPECT_EQ(kept, CanvasPlacement{}) << "a move is not tested for size";
    sys::test::clearLines();
    canvas.removeViewer(output.window.get());
    // The first removal succeeds and the second finds nothing, which gives a single warning
    // instead of an exception.
    canvas.removeViewer(output.window.get());
    EXPECT_EQ(sys::test::linesWith("WARN", "not added").size(), 1u);
}

TEST_F(CanvasImplTest, EngineEventsPauseAndResumeTheAttachedPainter) {
    CanvasImpl canvas(nullptr);
    // Sent with no painter attached: the canvas has to take the event without calling anyone.
    canvas.handle(nullptr, UpdateEngineEvent{1, 2, UpdateEngineEvent::FrameFinished});
    canvas.attachPainter(&painter);
    struct Case {
        UpdateEngineEvent event;
        const char* call;
    };
    // FrameFinished pauses with the frames held; the other kinds tried resume with the id, the
    // value and the frames held. The last case has the unlisted kind 9 and leaves out the fourth
    // value, so it reads as 0: "resume 5 3 0".
    const Case cases[] = {
        {{42, -1, UpdateEngineEvent::FrameFinished, 2}, "pause 2"},
        {{42, 7, UpdateEngineEvent::SyncRequest, 1}, "resume 42 7 1"},
        {{5, 3, 9}, "resume 5 3 0"},
    };
    for (const Case& c : cases) {
        canvas.handle(nullptr, c.event);
        ASSERT_FALSE(painter.calls().empty());
        EXPECT_EQ(painter.calls().back(), c.call);
    }
    canvas.attachPainter(nullptr);
}

TEST_F(CanvasImplTest, DestructionLetsThePainterGoAndRemovesEveryViewer) {
    OutputDouble a, b;
    {
        // Destroyed with the painter and both viewers still attached, so the destructor has to do
        // all the detaching. The outputs are declared outside the block and can be examined
        // afterwards.
        CanvasImpl canvas(nullptr);
        canvas.attachPainter(&painter);
        canvas.addViewer(a.window.get(), whole);
        canvas.addViewer(b.window.get(), {0, 0, W, H, 0, 0, W * 2, H * 2, 0});
    }
    EXPECT_EQ(painter.sinks(), (std::vector<bool>{true, false}));
    // Destroying a canvas that still has a painter is allowed, but it is logged once.
    EXPECT_EQ(sys::test::linesWith("WARN", "painter attached").size(), 1u);
    for (OutputDouble* output : {&a, &b}) {
        EXPECT_EQ(output->record.calls().back(), "setPlacement 0")
            << "an all-zero placement on removal";
        EXPECT_EQ(output->window->handlerCount(), 0u) << "the engine let go of the window";
    }
}

// The device code replaces an output's device window while the canvas keeps the output's
// control: the frame the old window never answered is settled, the new window is brought up
// to date and drawn on.
TEST_F(CanvasImplTest, AReplacedDeviceWindowKeepsItsPlaceOnTheCanvas) {
    auto silent = std::make_unique<OutputDouble>();
    // Leaves frame 0 owed, which is the situation the replacement has to settle.
    silent->record.setAnswer(Answer::Never);
    OutputDouble next;
    auto control = CanvasViewerControlFactory().create(silent->window.get());
    {
        CanvasImpl canvas(nullptr);
        canvas.attachPainter(&painter);
        canvas.addViewer(control.get(), whole);
        painter.firstFrame(pixels);
        ASSERT_TRUE(silent->record.waitFor("render 0"));
        {
            // Held over the whole exchange, so that the control's other callers do not meet it
            // between the two windows. The old window is destroyed only after the detach, when the
            // control no longer points to it.
            auto locked = control->lock();
            locked->detach();
            silent.reset();
            locked->attach(next.window.get());
        }
        const auto replayed = next.calls();
        // Asserted before indexing. Only the order of the first two calls is fixed here: the
        // placement comes before the surface.
        ASSERT_GE(replayed.size(), 3u);
        EXPECT_EQ(replayed[0], "setPlacement 32");
        EXPECT_EQ(replayed[1], "addSurface 0");
        painter.damageFrame();
        // Frame 1 can be drawn only if the engine counts frame 0 as answered, although the silent
        // window never did so.
        EXPECT_TRUE(next.record.waitFor("render 1")) << "the engine was not left owed frame 0";
        CanvasPlacement kept;
        ASSERT_TRUE(CanvasImplTestAccess::placementOf(canvas, control.get(), kept));
        EXPECT_EQ(kept, whole);
        canvas.attachPainter(nullptr);
    }
    EXPECT_TRUE(sys::test::linesWith("WARN", "given up").empty());
}

TEST_F(CanvasImplTest, ARenderTheStrategyFailsStillEndsTheFrame) {
    OutputDouble output;
    // The double records a call before it throws, so waitFor still sees the renders that fail.
    output.record.setThrowing({"render"});
    {
        CanvasImpl canvas(nullptr);
        canvas.attachPainter(&painter);
        canvas.addViewer(output.window.get(), whole);
        painter.firstFrame(pixels);
        ASSERT_TRUE(output.record.waitFor("render 0"));
        // The dispatcher answered frame 0 as aborted, and that has to be enough for the engine to
        // hand out frame 1.
        painter.damageFrame();
        EXPECT_TRUE(output.record.waitFor("render 1"));
        canvas.attachPainter(nullptr);
    }
    EXPECT_TRUE(sys::test::linesWith("WARN", "given up").empty())
        << "the engine never waited for the failed frame";
}

} // namespace
} // namespace test
} // namespace vx::dez::update
