/*
 * Tests the control that stands between the update engine and a device window which may be
 * replaced. The control passes calls on to its current target, records the state they set, and
 * replays it to a new target in a fixed order. It also keeps track of the one render still owed an
 * answer, settling it when the target goes and dropping answers that do not match. Events are
 * checked as pairs of kind and frame number: 2 is done and 4 is aborted.
 */
#include "core/dez/device/CanvasViewerControl.h"
#include "core/dez/update/window/DeviceWindow.h"
#include "core/dez/update/window/tests/StrategyDouble.h"
#include "core/pixel/surface/SurfaceFactory.h"
#include "core/sys/engines/CommandQueue.h"
#include "core/sys/tests/engines/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace vx::nazo::vx3::device {

struct CanvasViewerControlTestAccess {
    // Whether a render is owed, and its frame number.
    static bool outstandingRender(const CanvasViewerControl& control, std::uint32_t& frameNumber) {
        // The flag and the number are read under one lock so that they belong together. The number
        // is written even when the answer is false, and means nothing then.
        sys::ScopedLock lock(control.outstandingLock_);
        frameNumber = control.outstandingFrame_;
        return control.outstanding_;
    }
};

} // namespace vx::nazo::vx3::device

namespace vx::dez::update::test {
namespace {

using nazo::vx3::device::CanvasViewerControl;
using nazo::vx3::device::CanvasViewerControlFactory;
using nazo::vx3::device::CanvasViewerControlTestAccess;
using nazo::vx3::device::ICanvasViewerControl;
using Strings = std::vector<std::string>;
using Kinds = std::vector<std::pair<std::int32_t, std::int32_t>>;

class CanvasViewerControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        sys::test::clearLines();
        control = CanvasViewerControlFactory().create(first->window.get());
        control->addHandler(&events);
    }
    void TearDown() override {
        // The listener goes first, so that nothing raised while the control is destroyed is
        // logged. The control in turn goes before the windows it may point to.
        control->removeHandler(&events);
        control.reset();
    }
    // What the device code does: under the control's lock, the old window goes and the new one
    // is attached.
    void replaceFirst() {
        auto locked = control->lock();
        // Detached before the window is destroyed, so the control is never left pointing to a dead
        // target. The lock covers both steps and the attach.
        locked->detach();
        first.reset();
        locked->attach(second->window.get());
    }

    std::unique_ptr<OutputDouble> first = std::make_unique<OutputDouble>();
    std::unique_ptr<OutputDouble> second = std::make_unique<OutputDouble>();
    std::unique_ptr<ICanvasViewerControl> control;
    ViewerEventLog events;
    sys::DamageMap damage;
    FrameInfo info;
    sys::CompositionMap composition;
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(16, 0);
    // Describes 4 by 4 pixels at 16 bytes a row over the vector above, which is declared first and
    // therefore outlives it.
    std::unique_ptr<sys::Surface> surface =
        sys::createSurface(reinterpret_cast<const std::uint8_t*>(pixels.data()), 16, 4, 4,
                           sys::FourCC("XRGB"), sys::geometry::Transform::identity());
};

TEST_F(CanvasViewerControlTest, ANewTargetGetsTheRecordedStateAndTheOwedFrameIsSettled) {
    first->record.setAnswer(Answer::Never);
    ASSERT_TRUE(control->setPlacement({0, 0, 64, 48, 0, 0, 64, 48, 0}));
    ASSERT_NE(surface, nullptr);
    control->addSurface(1, surface.get());
    control->addSurface(3, surface.get());
    // Added and removed again before the exchange: the replay shows the surfaces that remain, so
    // id 3 must not appear.
    control->removeSurface(3);
    control->setCanvasState(composition);
    CanvasMessage message;
    message.values[0] = 5;
    control->deliverMessage(message);
    EXPECT_TRUE(control->render(7, damage, info));
    ASSERT_TRUE(first->record.waitFor("render 7"));

    replaceFirst();
    // Checked without waiting: the done for frame 7 is raised by the exchange itself, on this
    // thread.
    EXPECT_EQ(events.kinds(), (Kinds{{2, 7}})) << "the old window never answered";
    EXPECT_EQ(events.events()[0].first, control.get());
    ASSERT_TRUE(second->record.waitFor("deliverMessage 5")) << "a message is only queued";
    // The whole list is compared, so the order counts too: placement, surfaces, canvas state,
    // message. The 0 is the width of the composition map that was never reset.
    EXPECT_EQ(second->calls(),
              (Strings{"setPlacement 64", "addSurface 1", "setCanvasState 0", "deliverMessage 5"}));
    // The new window answers its renders, so frame 8 ends in the ordinary way, after the one that
    // was settled.
    EXPECT_TRUE(control->render(8, damage, info));
    ASSERT_TRUE(events.waitForCount(2));
    EXPECT_EQ(events.kinds().back(), (std::pair<std::int32_t, std::int32_t>{2, 8}));
}

// The engine rebuilds its composition map with every update operation, on its own thread, while
// device code attaches a new window: the window gets the map as it was recorded, whatever became
// of the engine's.
TEST_F(CanvasViewerControlTest, ANewTargetGetsTheCanvasStateAsItWasRecorded) {
    ASSERT_TRUE(control->setPlacement({0, 0, 64, 48, 0, 0, 64, 48, 0}));
    auto engineMap = std::make_unique<sys::CompositionMap>();
    engineMap->reset({0, 0, 64, 48}, 1);
    ASSERT_TRUE(control->setCanvasState(*engineMap));
    // Changes the map and then destroys it. A control that kept only a pointer would replay width
    // 32 or read freed memory; the expected 64 shows that it holds a copy.
    engineMap->reset({0, 0, 32, 48}, 1);
    engineMap.reset();
    replaceFirst();
    EXPECT_EQ(second->calls(), (Strings{"setPlacement 64", "setCanvasState 64"}));
}

TEST_F(CanvasViewerControlTest, NothingIsReplayedBeforeAPlacementAndNothingOwedWithoutATarget) {
    // Both calls are recorded, but without a placement the later attach must not replay them.
    control->addSurface(2, surface.get());
    control->deliverMessage({});
    {
        auto locked = control->lock();
        locked->detach();
    }
    EXPECT_FALSE(control->render(1, damage, info)) << "no target takes the frame";
    std::uint32_t owed = 0;
    auto* concrete = static_cast<CanvasViewerControl*>(control.get());
    // A render that was refused must not count as owed, or a later attach or detach would report a
    // done for a frame nobody took.
    EXPECT_FALSE(CanvasViewerControlTestAccess::outstandingRender(*concrete, owed));
    {
        auto locked = control->lock();
        locked->attach(second->window.get());
    }
    EXPECT_TRUE(second->calls().empty()) << "an all-zero placement replays nothing";
    EXPECT_TRUE(events.kinds().empty());
}

TEST_F(CanvasViewerControlTest, ALateOrRepeatedDoneNeverEndsAnotherFrame) {
    // Frame 4 is answered twice: the first done settles it, the second finds nothing owed.
    first->record.setAnswer(Answer::Twice);
    control->render(4, damage, info);
    ASSERT_TRUE(first->record.waitFor("render 4"));
    ASSERT_TRUE(events.waitForCount(1));
    first->record.setAnswer(Answer::Never);
    control->render(5, damage, info);
    ASSERT_TRUE(first->record.waitFor("render 5"));
    // A late done for frame 4 while frame 5 is owed. Matching on the number keeps it from ending
    // frame 5; with the repeated one it makes the two dropped lines.
    first->strategy->raise(canvasViewer::Event::FrameDone, 4);
    EXPECT_EQ(events.kinds(), (Kinds{{2, 4}})) << "the second and the late done are dropped";
    EXPECT_EQ(sys::test::linesWith("WARN", "dropped").size(), 2u);
    std::uint32_t owed = 0;
    auto* concrete = static_cast<CanvasViewerControl*>(control.get());
    EXPECT_TRUE(CanvasViewerControlTestAccess::outstandingRender(*concrete, owed));
    EXPECT_EQ(owed, 5u);
    // The abort is passed on to listeners, yet the frame stays owed until its done arrives, so the
    // log ends with both {4, 5} and {2, 5}.
    first->strategy->raise(canvasViewer::Event::FrameAborted, 5);
    EXPECT_TRUE(CanvasViewerControlTestAccess::outstandingRender(*concrete, owed))
        << "only a done settles the frame";
    first->strategy->raise(canvasViewer::Event::FrameDone, 5);
    EXPECT_FALSE(CanvasViewerControlTestAccess::outstandingRender(*concrete, owed));
    EXPECT_EQ(events.kinds(), (Kinds{{2, 4}, {4, 5}, {2, 5}}));
}

TEST_F(CanvasViewerControlTest, ReattachingATargetKeepsOneSubscriptionAndId255IsRefused) {
    {
        auto locked = control->lock();
        // SetUp already attached this window, so these are the second and third attach of the same
        // target. A second subscription would deliver each event twice.
        locked->attach(first->window.get());
        locked->attach(first->window.get());
    }
    EXPECT_EQ(first->window->handlerCount(), 1u);
    EXPECT_FALSE(control->addSurface(255, nullptr));
    EXPECT_FALSE(control->removeSurface(255));
    // The refused id is stopped before the strategy, and attaching without a placement replays
    // nothing.
    EXPECT_TRUE(first->calls().empty());
}

} // namespace
} // namespace vx::dez::update::test
