/*
 * Checks the bookkeeping of the update logic: the published statistics and their first values, the
 * calls viewers receive when they are added, moved or removed, the forced update, and how long
 * replaced views are kept. Viewers are recording doubles, so the tests read the engine's behaviour
 * from the order of calls and from the figures. The statistic and the sample window are also
 * tested on their own, without a logic. View lifetime rests on the viewers' answers: a replaced
 * view stays until a frame handed out after it has been answered.
 */
#include "core/dez/update/EngineStatistic.h"
#include "core/dez/update/SampleWindow.h"
#include "core/dez/update/tests/LogicFixture.h"

namespace vx::dez::update::test {
namespace {

using Strings = std::vector<std::string>;

TEST_F(LogicTest, ANewLogicPublishesTheTwentyOneFiguresWithTheirFirstValues) {
    const EngineStatistics& s = state().statistics();
    // Names, spelling and order are compared exactly, so renaming or reordering a figure breaks
    // this test.
    EXPECT_EQ(EngineStatisticsTestAccess::names(s),
              (Strings{"IsRunning",       "UpdateCount",  "SyncMode",         "FlippingMode",
                       "UpdatePending",   "SyncPending",  "RenderPending",    "RefreshPending",
                       "Updates",         "Presents",     "Pixels",           "SyncTime",
                       "UpdateTime",      "ViewerCount",  "AverageFrameTime", "PresentVariance",
                       "PresentOutliers", "SyncVariance", "SyncOutliers",     "AbortedFrames",
                       "InstantanousFps"}));
    // Sync mode and the pending update are the two figures that start at 1; a new logic thus
    // already has an update to promote.
    EXPECT_EQ(s.syncMode, 1u);
    EXPECT_EQ(s.updatePending, 1u);
    for (const std::uint32_t zero :
         {s.isRunning.get(), s.updateCount.get(), s.flippingMode.get(), s.syncPending.get(),
          s.renderPending.get(), s.refreshPending.get(), s.updates.get(), s.presents.get(),
          s.syncTime.get(), s.updateTime.get(), s.viewerCount.get(), s.presentVariance.get(),
          s.presentOutliers.get(), s.syncVariance.get(), s.syncOutliers.get(),
          s.abortedFrames.get(), s.instantaneousFps.get()})
        EXPECT_EQ(zero, 0u);
    EXPECT_EQ(s.pixels, 0u);
    EXPECT_EQ(s.averageFrameTime, 0u);
}

// What another process writes into the shared block must not steer the engine.
struct TamperedCounter {
    // Takes the arguments with which the statistic creates its counter, but ignores the parent and
    // the first value.
    TamperedCounter(sys::instrumentation::Instrumented*, const std::string& name, std::uint32_t)
        : name_(name) {}
    const std::string& getName() const { return name_; }
    void set(std::uint32_t value) { published.push_back(value); }
    // A value the engine did not set, as if it had been overwritten from outside; a statistic that
    // read it back would show it at once.
    std::uint32_t get() const { return 0xDEADBEEF; }
    std::vector<std::uint32_t> published;
    std::string name_;
};

TEST(EngineStatistic, KeepsItsOwnValueAndOnlyPublishesCopies) {
    EngineStatistic<std::uint32_t, TamperedCounter> figure(nullptr, "RenderPending", 0);
    figure = 1;
    // Adding is the telling step: it must start from the statistic's own 1 and give 3, not from
    // what the counter returns.
    figure += 2;
    EXPECT_EQ(figure.get(), 3u);
}

TEST_F(LogicTest, AddingAViewerHandsItThePlacementTheViewedSurfacesAndTheCanvasState) {
    Picture a(4, 4), b(4, 4);
    // Surface 3 is defined before surface 1, so the later check for ascending ids cannot pass by
    // order of creation.
    define(3, a);
    show(1, b);
    RecordingViewer first, second;
    const CanvasPlacement placement{0, 0, 4, 4, 10, 10, 4, 4, 0};
    logic->addViewer(&first, placement);
    EXPECT_EQ(first.callNames(), (Strings{"setPlacement", "addSurface", "setCanvasState"}))
        << "surface 3 is defined but has no view yet";
    // Index 0 is setPlacement, so the surfaces start at index 1.
    EXPECT_EQ(first.calls()[1].id, 1);
    EXPECT_EQ(first.placement(), placement);
    EXPECT_EQ(state().statistics().isRunning, 1u);

    place(3, {4, 0, 4, 4});
    first.clearCalls();
    logic->addViewer(&second, placement);
    EXPECT_EQ(second.callNames(),
              (Strings{"setPlacement", "addSurface", "addSurface", "setCanvasState"}));
    EXPECT_EQ(second.calls()[1].id, 1) << "ascending ids";
    EXPECT_EQ(second.calls()[2].id, 3);
    // A viewer already present is told of the new canvas state when another joins, but is not
    // handed its surfaces again.
    EXPECT_EQ(first.callNames(), (Strings{"setCanvasState"}));
    EXPECT_EQ(state().statistics().viewerCount, 2u);
    EXPECT_NE(first.view(1), second.view(1)) << "every viewer reads through a view of its own";
    // The view in the slot belongs to the engine, so surface 1 now has three views: one there and
    // one for each viewer.
    EXPECT_NE(first.view(1), state().slot(1).view.get());
}

TEST_F(LogicTest, AViewerWithoutSurfacesCountsAnUpdateButDoesNotRun) {
    RecordingViewer viewer;
    logic->addViewer(&viewer, {});
    EXPECT_EQ(state().statistics().isRunning, 0u);
    // The update and the refresh are noted although nothing can be shown yet.
    EXPECT_EQ(state().statistics().updateCount, 1u);
    EXPECT_EQ(state().statistics().refreshPending, 1u);
}

TEST_F(LogicTest, RemovingTheLastViewerClearsItAndStopsTheCanvas) {
    Picture a(4, 4);
    show(0, a);
    // Surface 2 has no view and was not handed to the viewer, yet the removal below sends
    // removeSurface for it too. A viewer must therefore accept that call for an id it was not
    // given.
    define(2, a);
    RecordingViewer viewer;
    logic->addViewer(&viewer, {1, 2, 3, 4, 5, 6, 7, 8, 0});
    logic->render();
    ASSERT_EQ(state().renderPendingCount(), 1u);
    viewer.clearCalls();
    logic->removeViewer(&viewer);
    EXPECT_EQ(viewer.callNames(), (Strings{"setPlacement", "removeSurface", "removeSurface"}));
    EXPECT_EQ(viewer.placement(), CanvasPlacement{});
    // The viewer goes while it owes a frame; were its frame still counted, no answer could ever
    // clear it.
    EXPECT_EQ(state().renderPendingCount(), 0u) << "a render can become due again";
    const EngineStatistics& s = state().statistics();
    EXPECT_EQ(s.isRunning, 0u);
    EXPECT_EQ(s.updates, 0u);
    EXPECT_EQ(s.instantaneousFps, 0u);
    EXPECT_EQ(s.viewerCount, 0u);
}

TEST_F(LogicTest, ViewerCommandsForUnknownViewersAreReported) {
    RecordingViewer stranger;
    logic->removeViewer(&stranger);
    EXPECT_TRUE(stranger.calls().empty());
    logic->sendToViewer(&stranger, {});
    EXPECT_TRUE(stranger.calls().empty()) << "sending to a stranger is ignored silently";
    EXPECT_EQ(asserts.count(), 1u);
    logic->moveViewer(&stranger, {});
    // Unlike removal, a move still passes the placement on to the unknown viewer, besides
    // reporting it.
    EXPECT_EQ(stranger.callNames(), (Strings{"setPlacement"}));
    EXPECT_EQ(asserts.count(), 2u);
}

TEST_F(LogicTest, AnUpdateIsForcedOnceTwoThousandArriveWithoutARender) {
    Picture a(8, 8);
    show(0, a);
    apply(updateOps::reset(3, 0));
    show(0, a);
    RecordingViewer viewer;
    logic->addViewer(&viewer, {});
    ASSERT_TRUE(logic->promotePendingUpdate());
    renderAndAnswer(viewer);
    EXPECT_EQ(state().statistics().updatePending, 0u);
    // Damage raises the count but not updatePending. 1999 stays under the limit, so the first
    // check changes nothing.
    for (int i = 0; i < 1999; ++i)
        apply(updateOps::damage(0, {0, 0, 1, 1}));
    ASSERT_EQ(state().statistics().updateCount, 1999u);
    logic->checkForcedUpdate();
    EXPECT_EQ(state().statistics().updateCount, 1999u);
    apply(updateOps::damage(0, {0, 0, 1, 1}));
    logic->checkForcedUpdate();
    // At 2000 the check forces the update and counts it as one more, which gives 2001.
    EXPECT_EQ(state().statistics().updateCount, 2001u);
    EXPECT_EQ(state().statistics().updatePending, 1u);
    EXPECT_EQ(state().statistics().refreshPending, 1u);
}

TEST(SampleWindow, KeepsTheLastHundredSamples) {
    SampleWindow<std::uint32_t> window;
    for (int i = 0; i < 100; ++i)
        window.add(16);
    EXPECT_EQ(window.variance(), 0u);
    // The window is full, so 116 pushes out one 16: the sum is 99 * 16 + 116 = 1700 and the mean
    // 17.
    window.add(116);
    EXPECT_EQ(SampleWindowTestAccess::count(window), 100u);
    EXPECT_EQ(SampleWindowTestAccess::sum(window), 99 * 16 + 116)
        << "the 101st sample replaced the first";
    // 99 samples lie 1 from the mean and one lies 99 from it: (99 * 1 + 9801) / 100 = 99. The
    // division is by the number of samples, not by one less.
    EXPECT_EQ(window.variance(), 99u);
    SampleWindow<std::uint32_t> large;
    // One hundred such samples add up to far more than 32 bits hold, so the sum needs a wider type
    // than the samples.
    for (int i = 0; i < 100; ++i)
        large.add(0xF0000000u);
    EXPECT_EQ(large.integerMean(), 0xF0000000u) << "the sum does not wrap";
    // An empty window gives 0 instead of dividing by a count of zero.
    EXPECT_EQ(SampleWindow<std::int64_t>().integerMean(), 0u);
}

TEST_F(LogicTest, AReplacedViewLivesUntilTheViewerHasAnsweredItsFrame) {
    Picture a(8, 8);
    show(0, a);
    RecordingViewer viewer;
    logic->addViewer(&viewer, {});
    // The frame is left unanswered, so the viewer may be reading the view while it is replaced.
    logic->render();
    const sys::Surface* old = viewer.view(0);
    place(0, {2, 0, 8, 8});
    EXPECT_NE(viewer.view(0), old);
    EXPECT_EQ(state().retiredViewCount(), 1u) << "the viewer may still read the old view";
    logic->handleViewerEvent(
        &viewer, {&viewer, canvasViewer::Event::FrameDone, viewer.lastFrameNumber(), 0});
    EXPECT_EQ(state().retiredViewCount(), 0u);
}

// A device window whose thread is slow answers a view's handing over with false after its bound
// but takes the view later, when its queue gets there: the engine must not free that view, nor
// the one it replaced, before the window has answered a frame handed after it.
TEST_F(LogicTest, AViewATardyViewerHasNotTakenYetOutlivesItsReplacement) {
    class TardyViewer : public RecordingViewer {
    public:
        // Records the view as taken but reports false while tardy, so the test can watch what the
        // engine does with a view whose fate is open.
        bool addSurface(std::uint8_t id, const sys::Surface* view) override {
            RecordingViewer::addSurface(id, view);
            return !tardy;
        }
        bool tardy = true;
    };
    Picture a(8, 8);
    show(0, a);
    TardyViewer viewer;
    logic->addViewer(&viewer, {});
    // No frame is outstanding here, so it is the false from addSurface alone that keeps the first
    // view from being freed.
    place(0, {2, 0, 8, 8});
    EXPECT_EQ(state().retiredViewCount(), 1u) << "the first view may still be taken";
    viewer.tardy = false;
    logic->render();
    logic->handleViewerEvent(
        &viewer, {&viewer, canvasViewer::Event::FrameDone, viewer.lastFrameNumber(), 0});
    EXPECT_EQ(state().retiredViewCount(), 0u) << "it answered a frame handed after both views";
}

} // namespace
} // namespace vx::dez::update::test
