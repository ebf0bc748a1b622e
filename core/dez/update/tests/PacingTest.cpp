/*
 * Drives the update logic with a hand-moved clock and checks when a pending update becomes a
 * synchronisation request, a render or a refresh, and how long the engine may sleep in between.
 * Control runs from promotePendingUpdate, through a SyncAnswer operation where the mode asks for
 * one, to render and then to the viewer's answer; nextWakeUp does the timed part of that work. A
 * viewer that still owes an answer counts as busy, and much of the pacing hangs on that state. The
 * clock is advanced in milliseconds, while waits come back in microseconds.
 */
#include "core/dez/update/tests/LogicFixture.h"

namespace vx::dez::update::test {
namespace {

class PacingTest : public LogicTest {
protected:
    // A running canvas (one viewer, one surface) in the given mode, with nothing pending.
    void runningCanvas(std::uint8_t modeRequest) {
        // The request value is not the mode number itself: 8 leads to mode 2 in these tests and 1
        // to mode 1. The 42 is the sync id that later turns up in the SyncRequest events.
        apply(updateOps::reset(modeRequest, 42));
        show(0, picture);
        logic->addViewer(&viewer, {});
        // A failed ASSERT here leaves this helper but not the calling test, which goes on with a
        // canvas that does not run.
        ASSERT_EQ(state().statistics().isRunning, 1u);
    }
    // One frame: the pending update promoted, a synchronisation answered, the render made and
    // answered.
    void settle() {
        ASSERT_TRUE(logic->promotePendingUpdate());
        // Whether promotion asked for a synchronisation depends on the mode, so the answer is
        // given only when one is pending and the helper serves every mode.
        if (state().statistics().syncPending != 0)
            apply(updateOps::mark(UpdateOpKind::SyncAnswer));
        ASSERT_TRUE(logic->isRenderDue());
        renderAndAnswer(viewer);
    }

    Picture picture{16, 16};
    RecordingViewer viewer;
    EventLog events;
};

TEST_F(PacingTest, ModeZeroTurnsAnUpdateIntoARenderAtOnce) {
    apply(updateOps::reset(3, 0));
    show(0, picture);
    // Without a viewer the canvas is not running, so promotion refuses and leaves the update
    // pending; the same update is promoted once a viewer has come.
    EXPECT_FALSE(logic->promotePendingUpdate()) << "a canvas that does not run";
    EXPECT_EQ(state().statistics().updatePending, 1u);
    logic->addViewer(&viewer, {});
    ASSERT_TRUE(logic->promotePendingUpdate());
    EXPECT_EQ(state().statistics().renderPending, 1u);
    EXPECT_EQ(state().statistics().updatePending, 0u);
    EXPECT_EQ(state().frameInfo().updateStartTime, clock.now());
}

TEST_F(PacingTest, ABusyViewerHoldsBackSynchronisationInModeOneOnly) {
    runningCanvas(1);
    logic->addHandler(&events);
    settle();
    // This render is left unanswered on purpose: it makes the viewer busy for the checks that
    // follow.
    logic->render();
    ASSERT_EQ(state().renderPendingCount(), 1u);
    logic->handleViewerEvent(&viewer, {&viewer, canvasViewer::Event::WantsFrame, 0, 0});
    EXPECT_FALSE(logic->promotePendingUpdate());

    // While the frame is outstanding the reset does not take effect, so the test applies it again
    // after FrameDone, and that time it must return true.
    apply(updateOps::reset(8, 42));
    EXPECT_EQ(state().statistics().syncMode, 1u) << "the reset waits for the viewer";
    logic->handleViewerEvent(
        &viewer, {&viewer, canvasViewer::Event::FrameDone, viewer.lastFrameNumber(), 0});
    ASSERT_TRUE(apply(updateOps::reset(8, 42)));
    show(0, picture);
    logic->render();
    ASSERT_EQ(state().renderPendingCount(), 1u);
    events.clear();
    EXPECT_TRUE(logic->promotePendingUpdate()) << "mode 2 asks although the viewer is busy";
    ASSERT_EQ(events.events().size(), 1u);
    // The last value is the number of frames still held by viewers, here the one that was just
    // rendered and not answered.
    EXPECT_EQ(events.events()[0], (UpdateEngineEvent{42, -1, UpdateEngineEvent::SyncRequest, 1}));
    logic->removeHandler(&events);
}

// A source whose buffers the viewers read in place learns from every event whether a viewer
// still reads a frame: the early request of mode 2 says so, and the last viewer to let go of its
// frame, by answering or by going, says that none does.
TEST_F(PacingTest, EveryEventSaysHowManyViewersStillReadAFrame) {
    RecordingViewer second;
    runningCanvas(8);
    logic->addViewer(&second, {});
    logic->addHandler(&events);
    ASSERT_TRUE(logic->promotePendingUpdate());
    apply(updateOps::mark(UpdateOpKind::SyncAnswer));
    logic->render();
    ASSERT_EQ(state().renderPendingCount(), 2u);
    events.clear();
    ASSERT_TRUE(logic->promotePendingUpdate());
    answerDone(viewer);
    // Removing a viewer that still owes its frame counts as letting go of it, so this raises a
    // FrameFinished just as an answer does.
    logic->removeViewer(&second);
    // Two viewers hold a frame at the request, one after the first has answered and none after the
    // second has gone: 2, 1, 0. The FrameFinished events carry sync id 0 instead of 42.
    const std::vector<UpdateEngineEvent> expected = {
        {42, -1, UpdateEngineEvent::SyncRequest, 2},
        {0, -1, UpdateEngineEvent::FrameFinished, 1},
        {0, -1, UpdateEngineEvent::FrameFinished, 0},
    };
    EXPECT_EQ(events.events(), expected);

    apply(updateOps::mark(UpdateOpKind::SyncAnswer));
    logic->render();
    clock.advanceMs(UpdateEngineLogic::ViewerAnswerLimitMs);
    EXPECT_EQ(logic->nextWakeUp(), 0);
    // Two counts part here: the given-up viewer no longer holds back renders, yet its frame stays
    // in framesHeld until the late answer arrives.
    ASSERT_EQ(state().renderPendingCount(), 0u) << "given up";
    events.clear();
    ASSERT_TRUE(logic->promotePendingUpdate());
    ASSERT_FALSE(events.events().empty());
    EXPECT_EQ(events.events().back().framesHeld, 1) << "a viewer given up may still read";
    answerDone(viewer);
    EXPECT_EQ(events.events().back(), (UpdateEngineEvent{0, -1, UpdateEngineEvent::FrameFinished}));
    logic->removeHandler(&events);
}

TEST_F(PacingTest, WaitsFollowTheWorkedExamples) {
    runningCanvas(3);
    settle();
    ASSERT_EQ(state().statistics().updateCount, 0u);
    // No update; the last frame finished 30 ms ago: sleep until the frame-done window ends.
    clock.advanceMs(30);
    // The window is 100 ms, of which 30 have passed: 70 ms, or 70000 microseconds.
    EXPECT_EQ(logic->nextWakeUp(), 70000);

    // Three updates; the render started 10 ms ago and its frame finished 5 ms ago.
    logic->render();
    clock.advanceMs(5);
    logic->handleViewerEvent(
        &viewer, {&viewer, canvasViewer::Event::FrameDone, viewer.lastFrameNumber(), 0});
    for (int i = 0; i < 3; ++i)
        apply(updateOps::damage(0, {0, 0, 8, 8}));
    ASSERT_EQ(state().statistics().updateCount, 3u);
    clock.advanceMs(5);
    // The render began 10 ms ago and 6 ms remain, which puts the end of the frame slot 16 ms after
    // the render's start.
    EXPECT_EQ(logic->nextWakeUp(), 6000);

    // Once the frame slot has passed, the timer raises the update and records the interval.
    clock.advanceMs(6);
    const std::size_t intervalsBefore =
        SampleWindowTestAccess::count(state().statistics().frameIntervals);
    // Calling nextWakeUp is more than a query: with the slot over it raises the update itself and
    // returns 0.
    EXPECT_EQ(logic->nextWakeUp(), 0);
    EXPECT_EQ(state().statistics().updatePending, 1u);
    EXPECT_EQ(SampleWindowTestAccess::count(state().statistics().frameIntervals),
              intervalsBefore + 1);
}

TEST_F(PacingTest, AnUnansweredSynchronisationIsRepeatedWithTheSameId) {
    runningCanvas(8);
    logic->addHandler(&events);
    ASSERT_TRUE(logic->promotePendingUpdate());
    // One millisecond short of the repeat time of 1000 ms: the call must not send a second request
    // yet.
    clock.advanceMs(999);
    logic->nextWakeUp();
    ASSERT_EQ(events.events().size(), 1u);
    clock.advanceMs(1);
    EXPECT_EQ(logic->nextWakeUp(), 0);
    ASSERT_EQ(events.events().size(), 2u);
    EXPECT_EQ(events.events()[1].kind, UpdateEngineEvent::SyncRequest);
    EXPECT_EQ(events.events()[1].frameValue, events.events()[0].frameValue);
    EXPECT_EQ(events.events()[1].syncId, 42);
    logic->removeHandler(&events);
}

TEST_F(PacingTest, ARefreshWaitsForBusyViewers) {
    runningCanvas(3);
    settle();
    logic->render();
    ASSERT_EQ(state().statistics().refreshPending, 1u);
    clock.advanceMs(100);
    // The refresh time has come, but the viewer still owes the second frame, so the engine sleeps
    // for another full 100 ms instead of refreshing.
    EXPECT_EQ(logic->nextWakeUp(), 100000);
    EXPECT_EQ(viewer.renders(), 2u) << "no refresh while the viewer is busy";
    logic->handleViewerEvent(
        &viewer, {&viewer, canvasViewer::Event::FrameDone, viewer.lastFrameNumber(), 0});
    clock.advanceMs(100);
    EXPECT_EQ(logic->nextWakeUp(), 0);
    EXPECT_EQ(viewer.renders(), 3u) << "the refresh went out";
    EXPECT_EQ(state().statistics().refreshPending, 0u);
}

TEST_F(PacingTest, AGatheredValueOfMinusTwoIsSentAsMinusOne) {
    runningCanvas(8);
    settle();
    // The frame was already answered in settle, but the values of these further answers are
    // gathered all the same. Two different values from one viewer, 5 and then 7, give -2, a mark
    // that stays inside the engine.
    logic->handleViewerEvent(
        &viewer, {&viewer, canvasViewer::Event::FrameDone, viewer.lastFrameNumber(), 5});
    logic->handleViewerEvent(
        &viewer, {&viewer, canvasViewer::Event::FrameDone, viewer.lastFrameNumber(), 7});
    ASSERT_EQ(state().frameValue(), -2);
    logic->addHandler(&events);
    ASSERT_TRUE(logic->promotePendingUpdate());
    ASSERT_FALSE(events.events().empty());
    EXPECT_EQ(events.events().back().frameValue, -1);
    logic->removeHandler(&events);
}

TEST_F(PacingTest, OnlyFrameIntervalsUpToTwoHundredMillisecondsCount) {
    struct Case {
        std::int64_t ms;
        bool counted;
    };
    // Both ends of the range are tried: 0 and 201 are left out, 16 and 200 are kept. The clock
    // runs on between the rows, and the 200 is measured from the call before it; measured from the
    // start it would be 216 and drop out.
    for (const Case c : {Case{0, false}, Case{16, true}, Case{200, true}, Case{201, false}}) {
        const std::size_t before =
            SampleWindowTestAccess::count(state().statistics().frameIntervals);
        clock.advanceMs(c.ms);
        logic->recordFrameInterval(clock.now());
        EXPECT_EQ(SampleWindowTestAccess::count(state().statistics().frameIntervals),
                  before + (c.counted ? 1 : 0))
            << c.ms;
    }
    EXPECT_EQ(state().statistics().averageFrameTime, 108000u) << "(16 + 200) / 2 ms in ticks";
}

TEST_F(PacingTest, AWaitAfterALongIdleIsNeverBogus) {
    runningCanvas(1);
    settle();
    logic->render();
    logic->handleViewerEvent(
        &viewer, {&viewer, canvasViewer::Event::FrameDone, viewer.lastFrameNumber(), 0});
    // 3000000 ms are 3000000000 microseconds, more than the 2147483647 that the 32-bit result can
    // hold, so a difference narrowed too early would wrap. The idle times add up, because the
    // clock is not set back between rounds.
    for (const std::int64_t idleMs :
         {std::int64_t{3000000}, std::int64_t{30} * 24 * 3600 * 1000, std::int64_t{1} << 40}) {
        clock.advanceMs(idleMs);
        const std::int32_t wait = logic->nextWakeUp();
        EXPECT_TRUE(wait == -1 || (wait >= 0 && wait <= 1000000)) << idleMs << " -> " << wait;
    }
}

// In mode 2 the source is asked for its next frame while a viewer still draws the last: the
// answer, and a flip with it, start the next frame's record, never the one the viewer reads.
TEST_F(PacingTest, InModeTwoTheNextFramesSyncAndFlipLeaveTheHandedRecordAlone) {
    runningCanvas(8);
    define(1, picture);
    settle();
    logic->render();
    ASSERT_EQ(state().renderPendingCount(), 1u);
    const FrameInfo* handed = viewer.handedInfo();
    // The value is copied now because handed points at the record itself and would show a later
    // overwrite on both sides of the comparison.
    const std::int64_t startTime = handed->updateStartTime;
    // Time must move on, or a start time written into the wrong record would equal the old one and
    // go unnoticed.
    clock.advanceMs(5);
    apply(updateOps::flip(0, 1));
    ASSERT_TRUE(logic->promotePendingUpdate()) << "mode 2 asks while the viewer is busy";
    apply(updateOps::mark(UpdateOpKind::SyncAnswer));
    EXPECT_NE(state().frameInfo().updateStartTime, 0) << "the next frame's record is started";
    EXPECT_EQ(handed->updateStartTime, startTime);
    answerDone(viewer);
}

TEST_F(PacingTest, AViewerThatNeverAnswersIsGivenUp) {
    runningCanvas(3);
    settle();
    logic->render();
    ASSERT_EQ(state().renderPendingCount(), 1u);
    // One millisecond before the limit the viewer is still waited for; at the limit itself it is
    // given up.
    clock.advanceMs(UpdateEngineLogic::ViewerAnswerLimitMs - 1);
    EXPECT_GT(logic->nextWakeUp(), 0);
    EXPECT_EQ(state().renderPendingCount(), 1u);
    clock.advanceMs(1);
    EXPECT_EQ(logic->nextWakeUp(), 0);
    EXPECT_EQ(state().renderPendingCount(), 0u);
    EXPECT_EQ(linesAt("WARN", "given up"), 1u);
    answerDone(viewer);
    ASSERT_TRUE(logic->promotePendingUpdate());
    logic->render();
    // After the late answer the viewer gets one damaged cell for the whole canvas, since it may
    // have missed changes.
    EXPECT_TRUE(viewer.lastDamage().isSingleDamagedCell());
}

} // namespace
} // namespace vx::dez::update::test
