/*
 * Drives a viewer from three sides and checks what it tells the outside: control events come
 * through the fake control, source events are handed to the viewer directly, and window events
 * come from the control's canvas window. The work they cause goes through a command queue, which
 * has to be run to its end before a test looks at the results. A recorder collects the viewer's
 * own events and its requests to the framework, while a recording canvas shows where the viewer
 * attached. The arithmetic behind that placement is checked first, without a viewer.
 */
#include "core/viewer/viewer/NazoViewer.h"
#include "core/dez/canvas/ISourceCanvas.h"
#include "core/dez/events/ViewerEvent.h"
#include "core/sys/engines/CommandQueue.h"
#include "core/viewer/canvas/PlacementRule.h"
#include "core/viewer/tests/ViewerDoubles.h"

#include <gtest/gtest.h>

namespace vx::viewer::nazo {
namespace {

using sys::geometry::Rotation;

// An input starts with the device size and the source mode; a result holds a rectangle in the
// source, one on the device and the turn. A 1600x900 mode on a 1920x1080 device is centred at
// (1920-1600)/2 = 160 and (1080-900)/2 = 90. A mode larger than the device is cut in the source
// instead: 1920x1080 on 1280x720 starts at 320, 180. After a quarter turn 1080x1920 fills the
// 1920x1080 device, and the position 1920, 0 moves the source rectangle alone.
TEST(PlacementRule, CentresTheTurnedModeOnTheDeviceAndCutsBoth) {
    const struct {
        PlacementInput input;
        dez::update::CanvasPlacement expected;
    } cases[] = {
        {{1280, 720, 1920, 1080, 0, 0, Rotation::Rotate0},
         {320, 180, 1280, 720, 0, 0, 1280, 720, 0}},
        {{1920, 1080, 1600, 900, 0, 0, Rotation::Rotate0},
         {0, 0, 1600, 900, 160, 90, 1600, 900, 0}},
        {{1920, 1080, 1080, 1920, 1920, 0, Rotation::Rotate90},
         {1920, 0, 1080, 1920, 0, 0, 1920, 1080, 1}},
        {{0, 0, 1920, 1080, 0, 0, Rotation::Rotate0}, {960, 540, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(computePlacement(c.input), c.expected) << c.input.deviceWidth;
    // A device of 0x0 leaves two rectangles without area, the source one at the middle, 960, 540.
    // Such a placement must be told apart before a canvas is asked to attach.
    EXPECT_FALSE(isAttachable(computePlacement(cases[3].input)));
    EXPECT_TRUE(isAttachable(cases[0].expected));
}

// Keeps the placements in the order of the attach calls, so the last one is the current one. It
// holds on to no viewer pointer, and a second attach without a detach between them just adds an
// entry.
struct RecordingCanvas : dez::IViewerCanvas {
    void attachViewer(dez::update::ICanvasViewer*,
                      const dez::update::CanvasPlacement& placement) override {
        placements.push_back(placement);
    }
    void detachViewer(dez::update::ICanvasViewer*) override { ++detaches; }
    void sendToViewer(dez::update::ICanvasViewer*, const dez::update::CanvasMessage&) override {
        ++messages;
    }
    std::vector<dez::update::CanvasPlacement> placements;
    int detaches = 0;
    int messages = 0;
};

struct ViewerRecorder : sys::EventTemplate<NazoViewerEvent>::Handler,
                        sys::EventTemplate<dez::ViewerEvent>::Handler {
    void handle(const sys::EventTemplate<NazoViewerEvent>::Source*,
                const NazoViewerEvent& event) override {
        viewerEvents.push_back(event);
    }
    void handle(const sys::EventTemplate<dez::ViewerEvent>::Source*,
                const dez::ViewerEvent& event) override {
        requests.push_back(event.kind);
    }
    std::vector<std::int32_t> kinds() const {
        std::vector<std::int32_t> result;
        for (const auto& event : viewerEvents)
            result.push_back(event.kind);
        return result;
    }
    std::vector<NazoViewerEvent> viewerEvents;
    std::vector<std::int32_t> requests;
};

NazoControlEvent controlEvent(std::int32_t kind) {
    NazoControlEvent event;
    event.kind = kind;
    return event;
}

class NazoViewerTest : public ::testing::Test {
protected:
    // The recorder goes in through the constructor because a monitor that is already connected is
    // announced from there; a handler added afterwards would miss that event. For the framework
    // requests it is added after construction, and the tests take it off again before their viewer
    // is destroyed.
    std::unique_ptr<NazoViewer> make() {
        const NazoViewerKinds kinds = viewerKinds(false);
        auto monitorInfo = kinds.monitorInfo(*control, &settings, [](VideoModes&) {});
        auto viewer =
            std::make_unique<NazoViewer>(control, kinds.modeSetter, std::move(monitorInfo),
                                         "USB_1a2b-1^0", true, policies, &queue, &recorder);
        viewer->sys::EventTemplate<dez::ViewerEvent>::Source::addHandler(&recorder);
        return viewer;
    }
    // Runs the queue after the notification, so that whatever the event put there is done when the
    // call returns and the recorder can be read without waiting.
    void fire(const NazoControlEvent& event) {
        control->notify(event);
        queue.runAll();
    }
    void source(NazoViewer& viewer, const dez::SourceEvent& event) {
        viewer.handle(nullptr, event);
        queue.runAll();
    }
    // Work still queued when a test body ends runs here, after the body's own viewer is gone but
    // while the control, the stores and the recorder still exist.
    void TearDown() override { queue.runAll(); }

    std::shared_ptr<test::FakeNazoControl> control = std::make_shared<test::FakeNazoControl>();
    test::MemoryStore settings;
    NazoMissingPolicyFactory policies{nullptr, nullptr};
    sys::CommandQueue queue{"NazoViewerTest"};
    ViewerRecorder recorder;
};

TEST_F(NazoViewerTest, AnnouncesAMonitorConnectedAtConstructionAndDescribesIt) {
    auto viewer = make();
    EXPECT_EQ(recorder.kinds(), std::vector<std::int32_t>{NazoViewerEvent::ViewerAvailable});
    EXPECT_EQ(viewer->getDescription(), "USB_1a2b-1^0 - ");
    const auto configuration = viewer->createViewerConfiguration();
    EXPECT_EQ(configuration->getContentHint(), ContentHint::Auto);
    // 1990 is the year of the empty monitor spec, not the 1979 of the "No Monitor" one.
    EXPECT_EQ(viewer->describe().monitor.year, 1990);
    EXPECT_TRUE(viewer->describe().arrival.empty()) << "its control's device is on no bus";
    // The number in the device is of no interest; it is the shared object's identity that counts.
    // It is set after construction to show that describe reads the arrival from the control at
    // each call.
    const auto busDevice = std::make_shared<int>(0);
    control->arrival = sys::WeakIdentity(busDevice);
    EXPECT_TRUE(viewer->describe().arrival.isOf(busDevice))
        << "the arrival of the device its control holds now";
    viewer->sys::EventTemplate<dez::ViewerEvent>::Source::removeHandler(&recorder);
}

TEST_F(NazoViewerTest, WaitsForTheFirstMonitorWhenNoneIsConnected) {
    control->state = nazoState::NazoConnectedButMonitorDisconnected;
    auto viewer = make();
    EXPECT_TRUE(recorder.kinds().empty());
    EXPECT_EQ(viewer->getDescription(), "");
    // The state is switched before the event is sent, so that the two agree by the time the viewer
    // handles it.
    control->state = nazoState::NazoConnectedWithMonitorConnected;
    fire(controlEvent(NazoControlEvent::MonitorConnected));
    EXPECT_EQ(recorder.kinds(), std::vector<std::int32_t>{NazoViewerEvent::ViewerAvailable});
    // A kind the viewer does not know is run and changes nothing.
    fire(controlEvent(99));
    EXPECT_EQ(recorder.kinds().size(), 1u);
    viewer->sys::EventTemplate<dez::ViewerEvent>::Source::removeHandler(&recorder);
}

TEST_F(NazoViewerTest, TurnsARestrictedModeByAQuarterTurnOnly) {
    auto viewer = make();
    recorder.viewerEvents.clear();
    NazoControlEvent restricted{
        NazoControlEvent::MonitorModeRestricted, {1920, 1080, 32, 60}, "cap"};
    fire(restricted);
    source(*viewer, dez::SourceEvent::notifyRotation(Rotation::Rotate90, 0));
    fire(restricted);
    // The same event is sent before and after the rotation, so the swap from 1920 to 1080 is the
    // viewer's doing. Looking at the first and last entries leaves room for events that the
    // rotation itself may raise between them.
    ASSERT_GE(recorder.viewerEvents.size(), 2u);
    EXPECT_EQ(recorder.viewerEvents.front().mode[0], 1920);
    EXPECT_EQ(recorder.viewerEvents.back().kind, NazoViewerEvent::MonitorModeRestricted);
    EXPECT_EQ(recorder.viewerEvents.back().mode[0], 1080);
    EXPECT_EQ(recorder.viewerEvents.back().text, "cap");
    viewer->sys::EventTemplate<dez::ViewerEvent>::Source::removeHandler(&recorder);
}

TEST_F(NazoViewerTest, AppliesOnlyItsOwnConfigurationAndAnnouncesAChangedHint) {
    auto viewer = make();
    recorder.viewerEvents.clear();
    ViewerConfiguration own(viewer->getDescription());
    own.setContentHint(ContentHint::Auto);
    viewer->applyViewerConfiguration(own);
    // Auto is the hint the viewer starts with, so applying it changes nothing and must stay
    // silent. The switch to Text below is the first real change.
    EXPECT_TRUE(recorder.kinds().empty());
    own.setContentHint(ContentHint::Text);
    viewer->applyViewerConfiguration(own);
    EXPECT_EQ(recorder.kinds(), std::vector<std::int32_t>{NazoViewerEvent::ContentHintChanged});
    EXPECT_EQ(control->drawFlags.back(), true);
    EXPECT_EQ(control->renderFlags.back(), false);
    EXPECT_THROW(viewer->applyViewerConfiguration(ViewerConfiguration("someone else")),
                 sys::MessageException);
    viewer->sys::EventTemplate<dez::ViewerEvent>::Source::removeHandler(&recorder);
}

TEST_F(NazoViewerTest, AsksForCanvasAndStateAtTheFirstModeAndAttachesWithItsPlacement) {
    // The device can show 1280x720 only: the 1920x1080 source mode is cut to it.
    control->timings.offered = {sys::VideoTiming(1280, 720, 60)};
    auto viewer = make();
    source(*viewer, dez::SourceEvent::notifyMode({1920, 1080, 32, 60}, {0, 0}));
    // The canvas is asked for before the state, and the order is part of the check. Nothing can be
    // attached until the answers below have come in.
    EXPECT_EQ(recorder.requests, (std::vector<std::int32_t>{dez::ViewerEvent::RequestCanvas,
                                                            dez::ViewerEvent::RequestState}));
    auto canvas = std::make_shared<RecordingCanvas>();
    source(*viewer, dez::SourceEvent::notifyCanvas(canvas));
    source(*viewer, dez::SourceEvent::notifyState(dez::State()));
    ASSERT_FALSE(canvas->placements.empty());
    EXPECT_EQ(canvas->placements.back(),
              (dez::update::CanvasPlacement{320, 180, 1280, 720, 0, 0, 1280, 720, 0}));
    EXPECT_GE(canvas->messages, 1);
    // The output stays black although the canvas is attached, because no frame has been displayed
    // yet; the window's first report of one lifts the blanking.
    EXPECT_EQ(control->blankingModes.back(), nazotypes::BlankingMode::Black);

    // The same mode again with the canvas held asks for nothing.
    recorder.requests.clear();
    source(*viewer, dez::SourceEvent::notifyMode({1920, 1080, 32, 60}, {0, 0}));
    EXPECT_TRUE(recorder.requests.empty());

    // A displayed frame shows the desktop; idle afterwards drops the canvas.
    control->window.notify(
        {&control->window, dez::update::canvasViewer::Event::Informational, 1, -1});
    queue.runAll();
    EXPECT_EQ(control->blankingModes.back(), nazotypes::BlankingMode::None);
    control->window.notify(
        {&control->window, dez::update::canvasViewer::Event::IdleSignalled, 0, 0});
    queue.runAll();
    EXPECT_GE(canvas->detaches, 1);
    viewer->sys::EventTemplate<dez::ViewerEvent>::Source::removeHandler(&recorder);
}

TEST_F(NazoViewerTest, HearsNothingMoreAfterDetachingFromTheProvider) {
    auto viewer = make();
    recorder.viewerEvents.clear();
    viewer->detachFromProvider();
    fire(controlEvent(NazoControlEvent::MonitorDisconnected));
    EXPECT_TRUE(recorder.kinds().empty());
    // The disconnection did not get through, so the viewer keeps the last presence it knew.
    EXPECT_TRUE(viewer->isMonitorPresent());
    viewer->sys::EventTemplate<dez::ViewerEvent>::Source::removeHandler(&recorder);
}

} // namespace
} // namespace vx::viewer::nazo
