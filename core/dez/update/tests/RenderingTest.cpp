/*
 * Checks what a render hands to the viewers and what their answers do to the engine's state. Each
 * render gives the viewers that can take it a numbered frame with a damage map; an accepted frame
 * stays pending until it is answered as done, aborted or skipped, the viewer is removed, or the
 * engine gives the viewer up. The tests follow frame numbers, damage, statistics and the lifetime
 * of handed views along that path. Most leave promotion out and call render directly, so pacing
 * does not get in the way.
 */
#include "core/dez/update/tests/LogicFixture.h"

#include <algorithm>

namespace vx::dez::update::test {
namespace {

using Event = canvasViewer::Event;

class RenderingTest : public LogicTest {
protected:
    // The picture is on surface 0 before a test adds its viewers. One test also calls this by hand
    // for each of its rows, so it has to work when run repeatedly.
    void SetUp() override {
        LogicTest::SetUp();
        show(0, picture);
    }
    void done(RecordingViewer& viewer, std::int32_t value = 0) { answerDone(viewer, value); }

    Picture picture{32, 16};
};

TEST_F(RenderingTest, WithoutViewersARenderOnlyClearsTheRequest) {
    RecordingViewer viewer;
    logic->addViewer(&viewer, {});
    logic->promotePendingUpdate();
    apply(updateOps::mark(UpdateOpKind::SyncAnswer));
    ASSERT_EQ(state().statistics().renderPending, 1u);
    logic->removeViewer(&viewer);
    // The removal itself sends calls to the viewer; they are dropped so that the check sees the
    // render alone.
    viewer.clearCalls();
    logic->render();
    EXPECT_TRUE(viewer.calls().empty());
    EXPECT_EQ(state().statistics().renderPending, 0u);
    // A render that reached nobody is not counted as an update, although its request is used up.
    EXPECT_EQ(state().statistics().updates, 0u);
}

TEST_F(RenderingTest, EveryViewerNumbersItsFramesFromZeroToNinetyNine) {
    RecordingViewer first, second;
    logic->addViewer(&first, {});
    logic->addViewer(&second, {});
    // 101 rounds are the fewest that show the wrap: frames 0 to 99 and then 0 again.
    for (int i = 0; i < 101; ++i) {
        logic->render();
        done(first);
        done(second);
    }
    for (RecordingViewer* viewer : {&first, &second}) {
        const std::vector<std::uint32_t> numbers = viewer->frameNumbers();
        ASSERT_EQ(numbers.size(), 101u);
        EXPECT_EQ(numbers[0], 0u);
        EXPECT_EQ(numbers[99], 99u);
        EXPECT_EQ(numbers[100], 0u);
        // The entry's counter does not wrap; only the number handed out does, so 101 frames end
        // with number 0.
        EXPECT_EQ(state().viewerEntry(viewer)->frameCounter, 101u);
    }
    EXPECT_EQ(state().statistics().updates, 101u);
}

TEST_F(RenderingTest, TwoRendersTwentyMillisecondsApartMeanFiftyFramesASecond) {
    RecordingViewer viewer;
    logic->addViewer(&viewer, {});
    renderAndAnswer(viewer);
    clock.advanceMs(20);
    renderAndAnswer(viewer);
    // 1000 ms divided by the 20 ms between the two renders gives 50.
    EXPECT_EQ(state().statistics().instantaneousFps, 50u);
    // No time has passed since the last render. An interval of 0 gives no rate, so the figure
    // keeps its value.
    renderAndAnswer(viewer);
    EXPECT_EQ(state().statistics().instantaneousFps, 50u) << "the same millisecond changes nothing";
    EXPECT_EQ(state().frameInfo().updateStartTime, 0);
}

TEST_F(RenderingTest, ADeclinedFrameBlocksNothingAndAnAcceptedOneBlocksUntilAnswered) {
    // With this reset a promoted update becomes a render request without a SyncAnswer in between,
    // which is why none is applied below.
    apply(updateOps::reset(3, 0));
    show(0, picture);
    RecordingViewer viewer;
    logic->addViewer(&viewer, {});
    viewer.acceptFrames = false;
    ASSERT_TRUE(logic->promotePendingUpdate());
    logic->render();
    EXPECT_EQ(state().renderPendingCount(), 0u);
    EXPECT_FALSE(state().viewerEntry(&viewer)->busy);
    viewer.acceptFrames = true;
    logic->handleViewerEvent(&viewer, {&viewer, Event::WantsFrame, 0, 0});
    ASSERT_TRUE(logic->promotePendingUpdate());
    EXPECT_TRUE(logic->isRenderDue()) << "the declined frame is owed nothing";
    logic->render();
    logic->handleViewerEvent(&viewer, {&viewer, Event::WantsFrame, 0, 0});
    ASSERT_TRUE(logic->promotePendingUpdate());
    // Requested and due are different: the request stands while the viewer is busy, and becomes
    // due with its answer without a new promotion.
    EXPECT_TRUE(logic->isRenderRequested());
    EXPECT_FALSE(logic->isRenderDue()) << "the viewer still owes its frame";
    done(viewer);
    EXPECT_TRUE(logic->isRenderDue());
}

TEST_F(RenderingTest, DoneValuesAreGatheredAcrossViewers) {
    struct Case {
        int viewers;
        std::vector<std::int32_t> values;
        std::int32_t gathered;
    };
    const Case cases[] = {
        {2, {5, 7}, 7},
        {1, {5, 7}, -2},
        {1, {5}, 5},
    };
    for (const Case& c : cases) {
        // A fresh set-up for each row, or the values gathered in one row would run into the next.
        SetUp();
        RecordingViewer first, second;
        logic->addViewer(&first, {});
        if (c.viewers == 2)
            logic->addViewer(&second, {});
        // With one viewer every value comes from it; with two, the first value comes from first
        // and the second from second. So 5 and 7 from two viewers give 7, while the same pair from
        // one viewer gives -2.
        for (std::size_t i = 0; i < c.values.size(); ++i)
            done(i == 0 || c.viewers == 1 ? first : second, c.values[i]);
        EXPECT_EQ(state().frameValue(), c.gathered);
    }
}

TEST_F(RenderingTest, AnAbortedFrameMakesTheNextDamageWhole) {
    RecordingViewer viewer;
    logic->addViewer(&viewer, {});
    renderAndAnswer(viewer);
    logic->render();
    logic->handleViewerEvent(&viewer, {&viewer, Event::FrameAborted, viewer.lastFrameNumber(), 0});
    EXPECT_EQ(state().statistics().abortedFrames, 1u);
    // An aborted frame may have left the viewer's picture half drawn, so a whole refresh stays
    // owed until the next one is handed out.
    EXPECT_TRUE(state().fullRefreshOwed());
    logic->refresh();
    EXPECT_TRUE(viewer.lastDamage().isSingleDamagedCell());
    EXPECT_EQ(viewer.lastDamage().rect(), (sys::geometry::RectL{0, 0, 32, 16}));
    EXPECT_EQ(state().statistics().refreshPending, 1u);
    EXPECT_FALSE(state().fullRefreshOwed());
    done(viewer);
    logic->refresh();
    // The debt is paid once: with nothing changed since, the following refresh carries clean cells
    // again.
    EXPECT_EQ(damageAt(viewer.lastDamage(), 0, 0).kind, sys::DamageCell::Clean);
}

TEST_F(RenderingTest, ASkippedFrameCountsAnUpdate) {
    RecordingViewer viewer;
    logic->addViewer(&viewer, {});
    renderAndAnswer(viewer);
    logic->render();
    // A skipped frame ends what the viewer owed but puts an update back, so that what it did not
    // show leads to another frame.
    logic->handleViewerEvent(&viewer, {&viewer, Event::FrameSkipped, viewer.lastFrameNumber(), 0});
    EXPECT_EQ(state().statistics().updateCount, 1u);
    EXPECT_EQ(state().statistics().updatePending, 1u);
    EXPECT_EQ(state().renderPendingCount(), 0u);
}

TEST_F(RenderingTest, PixelsCountDamagedCellsOnly) {
    RecordingViewer viewer;
    logic->addViewer(&viewer, {});
    renderAndAnswer(viewer);
    EXPECT_EQ(state().statistics().pixels, 32u * 16u) << "a new placement is damaged whole";
    // The left half is copied 16 pixels to the right. The damage that follows lies in the left
    // half, outside the move's target, so the two do not overlap.
    apply(updateOps::move(0, {0, 0, 16, 16}, 16, 0, true));
    apply(updateOps::damage(0, {0, 0, 8, 8}));
    renderAndAnswer(viewer);
    // The figure adds up over renders: 512 from the first and 8 times 8 from the second make 576.
    EXPECT_EQ(state().statistics().pixels, 32u * 16u + 64u)
        << "the moved half does not count, the damaged corner does";
}

TEST_F(RenderingTest, AnUnfinishedMovePutsTheRenderOff) {
    RecordingViewer viewer;
    logic->addViewer(&viewer, {});
    renderAndAnswer(viewer);
    // The last argument says whether the move is complete. Until an operation with true follows,
    // render logs a warning and hands out nothing.
    apply(updateOps::move(0, {0, 0, 16, 16}, 16, 0, false));
    logic->render();
    EXPECT_EQ(viewer.renders(), 1u);
    EXPECT_EQ(linesAt("WARN", "unfinished move"), 1u);
    apply(updateOps::move(0, {0, 0, 16, 16}, 16, 0, true));
    logic->render();
    EXPECT_EQ(viewer.renders(), 2u);
    // Point (20, 4) lies in the moved half and came from (4, 4), hence the offset of 16 and 0.
    EXPECT_EQ(damageAt(viewer.lastDamage(), 20, 4), (sys::DamageCell{1, 16, 0}));
}

// A device window's thread may still encode a frame when the engine gives its viewer up: what it
// reads (the damage map, its views) stays as it was handed, and its late answer ends that frame
// only.
TEST_F(RenderingTest, AViewerGivenUpKeepsWhatItWasHandedAndItsLateAnswerEndsNoOtherFrame) {
    RecordingViewer silent, lively;
    logic->addViewer(&silent, {});
    logic->addViewer(&lively, {});
    logic->render();
    const sys::DamageMap* handed = silent.handedDamage();
    // The cells are copied because the map is read again through the same pointer later; only a
    // copy can show that it was changed meanwhile.
    const std::vector<DamageArea> handedCells = cellsOf(*handed);
    const sys::Surface* view = silent.view(0);
    // This viewer answers, so the time limit below strikes the silent one alone.
    done(lively);
    clock.advanceMs(3000);
    EXPECT_EQ(logic->nextWakeUp(), 0);
    EXPECT_EQ(linesAt("WARN", "given up"), 1u);
    for (std::int32_t i = 1; i <= 3; ++i) {
        // Every round replaces the view of surface 0 and makes new damage, which would show if the
        // engine reused the map or freed the view that the silent viewer holds.
        place(0, {i, 0, 16, 8});
        logic->render();
        done(lively);
    }
    const std::vector<DamageArea> cellsNow = cellsOf(*handed);
    ASSERT_EQ(cellsNow.size(), handedCells.size());
    for (std::size_t i = 0; i < cellsNow.size(); ++i) {
        EXPECT_EQ(cellsNow[i].rect, handedCells[i].rect);
        EXPECT_EQ(cellsNow[i].value, handedCells[i].value);
    }
    // Starts at 1 so that the expected 0 must come from the read through the old view.
    std::uint32_t pixel = 1;
    view->readXrgb({0, 0, 1, 1}, &pixel);
    EXPECT_EQ(pixel, 0u);
    EXPECT_EQ(silent.frameNumbers(), std::vector<std::uint32_t>{0u})
        << "a viewer given up is handed no frame before it answers";

    // This late answer to frame 0 releases the views kept for the viewer and makes it eligible for
    // frames again.
    logic->handleViewerEvent(&silent, {&silent, Event::FrameDone, 0, 0});
    EXPECT_EQ(state().retiredViewCount(), 0u);
    logic->render();
    EXPECT_EQ(state().renderPendingCount(), 2u);
    EXPECT_TRUE(silent.lastDamage().isSingleDamagedCell()) << "it draws everything again";
    logic->handleViewerEvent(&silent, {&silent, Event::FrameDone, 0, 0});
    EXPECT_EQ(state().renderPendingCount(), 2u) << "a second answer to frame 0 ends frame 1";
    // Only the number of the frame now owed, 1, ends it; the one left pending belongs to the
    // lively viewer.
    logic->handleViewerEvent(&silent, {&silent, Event::FrameDone, 1, 0});
    EXPECT_EQ(state().renderPendingCount(), 1u);
}

// While a viewer is given up, renders go on without it and the canvas changes: when it answers,
// its refresh must read the canvas as the last render showed it, not as the viewer last saw it
// (with a source's own buffers, that one may be the buffer being drawn into by then).
TEST_F(RenderingTest, AViewerGivenUpThatAnswersIsRefreshedWithTheStateOfTheLastRender) {
    RecordingViewer viewer;
    viewer.drawing = true;
    const CanvasPlacement placement{0, 0, 32, 16, 0, 0, 32, 16, 0};
    logic->addViewer(&viewer, placement);
    logic->render();
    clock.advanceMs(3000);
    ASSERT_EQ(logic->nextWakeUp(), 0);
    ASSERT_EQ(linesAt("WARN", "given up"), 1u);
    const Picture later(32, 16, 0x00ABCDEF);
    // The new surface has the canvas's full size, so a refresh from the old state would show none
    // of its colour.
    show(1, later, 0, 0, 1);
    logic->render();
    viewer.clearCalls();

    answerDone(viewer);
    ASSERT_EQ(logic->nextWakeUp(), 0) << "the refresh of the whole canvas goes out";
    const std::vector<std::string> calls = viewer.callNames();
    const auto state = std::find(calls.begin(), calls.end(), "setCanvasState");
    const auto render = std::find(calls.begin(), calls.end(), "render");
    ASSERT_NE(render, calls.end());
    // If setCanvasState were missing, find would return the end, which does not come before
    // render, so this check catches that case too.
    EXPECT_LT(state, render) << "the state came before the refresh";
    EXPECT_EQ(viewer.devicePicture(), later);
}

} // namespace
} // namespace vx::dez::update::test
