/*
 * Drives a legacy device window whose drawing commands land as text in a recorder, and compares
 * that text. WindowWorld builds the window for a chosen page count and pixel format, places a
 * canvas on it and passes frames through render(), which empties the recorder first so that a
 * check sees one frame. What a frame draws depends on those before it: the first is a full redraw,
 * and later ones draw changes, copy what the hidden page lacks and refine earlier areas at quality
 * 255.
 */
#include "core/manager/legacy/DeviceWindowOrig.h"
#include "core/manager/legacy/tests/ManualTicks.h"
#include "core/manager/legacy/tests/RecordingDraw.h"
#include "core/pixel/surface/SurfaceFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vx::nazo {

struct DeviceWindowOrigTestAccess {
    static std::int32_t maximumQuality(const DeviceWindowOrig& object) {
        return static_cast<std::int32_t>(object.maxQuality_.get());
    }
    static const CopyMap& copyMap(const DeviceWindowOrig& object) { return object.copyMap_; }
};

} // namespace vx::nazo

using namespace vx;
using namespace vx::nazo;
using vx::nazo::test::ManualTicks;
using vx::nazo::test::RecordingDraw;
using Strings = std::vector<std::string>;
using ViewerEvent = dez::update::canvasViewer::Event;

namespace device_window_test {

// Each lock hands out the same recorder with the same critical section, so the commands form one
// ordered list.
struct DrawAccess : DeviceDrawAccess {
    LockedDevice lockDevice() override { return LockedDevice(lock, draw); }
    sys::CriticalSection lock;
    RecordingDraw draw;
};

// Kept as {kind, frame, value}. Kind 1 asks for a frame, and a render reports 2 and then 3; the
// value in the kind 2 event is the elapsed time, or -1 if nothing was drawn.
struct WindowEvents : sys::EventTemplate<ViewerEvent>::Handler {
    void handle(const sys::EventTemplate<ViewerEvent>::Source*, const ViewerEvent& event) override {
        events.push_back({event.kind, event.frameNumber, event.value});
    }
    std::vector<std::array<std::int32_t, 3>> events;
};

// The canvas starts out as kind 0, unchanged, and only the area gets the given kind: 2 for changed
// content, while 0 makes the frame idle.
sys::DamageMap damageOf(const sys::geometry::RectL& area, std::int32_t kind) {
    sys::DamageMap map;
    map.reset({0, 0, 100, 80}, {0, 0, 0});
    map.paint(area, {kind, 0, 0});
    return map;
}

// The window comes last and is destroyed first, while the access, clock and factory it was given
// still exist.
struct WindowWorld {
    explicit WindowWorld(std::int32_t pages, const char* format = "NM16") {
        // Set before the window is built, because it has already chosen single or double buffering
        // when this constructor returns.
        access.draw.pages = pages;
        access.draw.screen = {0, 0, 120, 100};
        surface = sys::createSurface(reinterpret_cast<const std::uint8_t*>(pixels.data()), 400, 100,
                                     80, sys::FourCC(format), sys::geometry::Transform::identity());
        window = std::make_unique<DeviceWindowOrig>(
            access, renderControl, factory,
            std::make_unique<Vx2QualityPolicy>(nullptr, nullptr, clock), nullptr, clock);
        // Subscribed before start() and until after stop(), so their events are logged too; tests
        // that compare the list clear it first.
        window->addHandler(&events);
        window->start();
    }
    ~WindowWorld() {
        window->stop();
        window->removeHandler(&events);
    }
    // The whole canvas shown unscaled at (10, 10).
    void place() {
        dez::update::CanvasPlacement placement;
        placement.canvasWidth = 100;
        placement.canvasHeight = 80;
        placement.deviceX = 10;
        placement.deviceY = 10;
        placement.deviceWidth = 100;
        placement.deviceHeight = 80;
        place(placement);
    }
    // The placement over a canvas that the one surface fills.
    void place(const dez::update::CanvasPlacement& placement) {
        window->setPlacement(placement);
        sys::CompositionMap composition;
        composition.reset({0, 0, 100, 80}, 0);
        window->setCanvasState(composition);
        window->addSurface(0, surface.get());
    }
    void render(std::uint32_t frame, const sys::DamageMap& damage) {
        access.draw.ops.clear();
        window->render(frame, damage, {});
    }
    Strings draws() const { return access.draw.only("draw"); }

    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(100 * 80, 0x123456);
    std::unique_ptr<sys::Surface> surface;
    ManualTicks clock;
    DrawAccess access;
    RenderControlSource renderControl;
    TransformedSurfaceFactory factory;
    WindowEvents events;
    std::unique_ptr<DeviceWindowOrig> window;
};

} // namespace device_window_test

using namespace device_window_test;

TEST(DeviceWindowOrig, ARenderBeforeAnyPlacementDrawsNothing) {
    WindowWorld world(2, "XRGB");
    world.events.events.clear();
    world.render(7, damageOf({0, 0, 100, 80}, 2));
    EXPECT_TRUE(world.access.draw.ops.empty());
    EXPECT_EQ(world.events.events,
              (std::vector<std::array<std::int32_t, 3>>{{2, 7, -1}, {3, 7, -1}}));
}

TEST(DeviceWindowOrig, TheFirstFrameClearsEveryPageAroundThePictureAndDrawsItAll) {
    WindowWorld world(2, "XRGB");
    EXPECT_TRUE(world.window->doubleBuffered());
    EXPECT_EQ(world.access.draw.drawPage, 1) << "drawing goes to the page not shown";
    world.place();
    world.render(1, damageOf({0, 0, 10, 10}, 2));
    const Strings fills = world.access.draw.only("fill");
    // The picture covers x 10 to 110 and y 10 to 90 of a 120 by 100 screen, which leaves four
    // strips of 10. Both pages get them at once, since either will be shown.
    EXPECT_EQ(fills,
              (Strings{"fill 0,0,10,100 c0 p0", "fill 0,0,120,10 c0 p0", "fill 0,90,120,10 c0 p0",
                       "fill 110,0,10,100 c0 p0", "fill 0,0,10,100 c0 p1", "fill 0,0,120,10 c0 p1",
                       "fill 0,90,120,10 c0 p1", "fill 110,0,10,100 c0 p1"}));
    EXPECT_EQ(world.draws(), (Strings{"draw 10,10,100,80 q255"}));
    EXPECT_EQ(world.access.draw.shownPage, 1);
    EXPECT_EQ(world.access.draw.drawPage, 0);
    EXPECT_EQ(world.events.events.back()[0], 3);

    // The next frame brings the other page up to date by copies from the shown one, except
    // where the picture changed again; the frame after that copies nothing.
    const auto corner = damageOf({90, 70, 10, 10}, 2);
    // Page 0 has no picture yet. The changed corner goes to (100, 80); the rest is copied as the
    // 70 rows above it and the 90 columns to its left.
    world.render(2, corner);
    EXPECT_EQ(world.access.draw.only("copy"), (Strings{"copy 10,10,100,70 from 10,10 page 1",
                                                       "copy 10,80,90,10 from 10,80 page 1"}));
    EXPECT_EQ(world.draws(), (Strings{"draw 100,80,10,10 q255"}));
    // Page 1 lacks only frame 2's corner, and that very corner changes again, so drawing it is
    // enough.
    world.render(3, corner);
    EXPECT_TRUE(world.access.draw.only("copy").empty());
    EXPECT_EQ(world.draws(), (Strings{"draw 100,80,10,10 q255"}));
}

TEST(DeviceWindowOrig, ChangedAreasAreRefinedAtFullQualityThreeFramesLater) {
    WindowWorld world(1, "NM08");
    EXPECT_FALSE(world.window->doubleBuffered());
    world.place();
    world.render(1, damageOf({0, 0, 10, 10}, 2));
    EXPECT_EQ(DeviceWindowOrigTestAccess::maximumQuality(*world.window),
              Vx2QualityPolicy::NonRgbCap)
        << "YUV at most 224";
    // Frames 3 to 5 change another area because an idle frame would refine at once. The corner of
    // frame 2 must not appear at 255 in frame 4, but must in frame 5, which is 2 + 3.
    const auto busy = damageOf({50, 50, 10, 10}, 2);
    world.render(2, damageOf({0, 0, 10, 10}, 2));
    world.render(3, busy);
    world.render(4, busy);
    const Strings before = world.draws();
    EXPECT_EQ(std::find(before.begin(), before.end(), "draw 10,10,10,10 q255"), before.end());
    world.render(5, busy);
    const Strings draws = world.draws();
    EXPECT_NE(std::find(draws.begin(), draws.end(), "draw 10,10,10,10 q255"), draws.end())
        << "frame 2's change is refined in frame 5";
    EXPECT_EQ(world.access.draw.ops.back(), "sync 01");
    EXPECT_EQ(DeviceWindowOrigTestAccess::copyMap(*world.window).map().locate(5, 5).cell->value,
              (CopyCell{1, 0, 0}));
}

TEST(DeviceWindowOrig, AnIdleFrameRefinesEverythingPending) {
    WindowWorld world(1, "NM08");
    world.place();
    world.render(1, damageOf({0, 0, 10, 10}, 2));
    // With nothing changed the window does not wait three frames: the whole first picture is
    // brought up to 255 now.
    world.render(2, damageOf({0, 0, 100, 80}, 0));
    const Strings draws = world.draws();
    EXPECT_EQ(draws, (Strings{"draw 10,10,100,80 q255"}));
}

TEST(DeviceWindowOrig, ARenderControlEventAsksForAFrameAndAFullRedraw) {
    WindowWorld world(2, "XRGB");
    world.place();
    world.render(1, damageOf({0, 0, 10, 10}, 2));
    world.events.events.clear();
    world.renderControl.notify(RenderControlEvent{});
    EXPECT_EQ(world.events.events, (std::vector<std::array<std::int32_t, 3>>{{1, 0, -1}}));
    // An idle frame may draw as well, to refine; the fills are what marks this one as a full
    // redraw.
    world.render(2, damageOf({0, 0, 100, 80}, 0));
    EXPECT_FALSE(world.access.draw.only("fill").empty());
    EXPECT_EQ(world.draws().size(), 1u);
}

TEST(DeviceWindowOrig, AFailedFrameStillReportsAndTheNextIsAFullRedraw) {
    WindowWorld world(2, "XRGB");
    world.place();
    world.render(1, damageOf({0, 0, 10, 10}, 2));
    world.access.draw.failDraws = true;
    world.events.events.clear();
    // No time passes, so the measured time is 0, which differs from the -1 of a frame that drew
    // nothing.
    world.clock.advance(0);
    world.render(2, damageOf({0, 0, 10, 10}, 2));
    ASSERT_EQ(world.events.events.size(), 2u);
    EXPECT_EQ(world.events.events[0][0], 2);
    EXPECT_EQ(world.events.events[0][2], 0) << "the elapsed time, not -1";
    world.access.draw.failDraws = false;
    world.render(3, damageOf({0, 0, 10, 10}, 2));
    EXPECT_FALSE(world.access.draw.only("fill").empty()) << "a full redraw";
}

// The border message paints bands along the screen's edges and an outline, on every page, in
// the next frame, which is a full redraw.
TEST(DeviceWindowOrig, ABorderMessagePaintsItsBandsAndOutlineOnEveryPage) {
    WindowWorld world(2, "XRGB");
    world.place();
    world.render(1, damageOf({0, 0, 10, 10}, 2));
    dez::update::CanvasMessage border;
    // In the expected fills these become colour 7, side bands 5 wide, top and bottom bands 4 high,
    // then an outline at (20, 30), 40 by 25, 2 thick, in colour 9. The far edges are 120 - 5 =
    // 115, 100 - 4 = 96, 30 + 25 - 2 = 53 and 20 + 40 - 2 = 58.
    const std::int32_t values[9] = {7, 5, 4, 20, 30, 40, 25, 2, 9};
    std::copy(std::begin(values), std::end(values), std::begin(border.values));
    world.window->deliverMessage(border);
    world.render(2, damageOf({0, 0, 100, 80}, 0));
    const Strings bands = {"fill 0,0,5,100 c7",  "fill 115,0,5,100 c7", "fill 0,0,120,4 c7",
                           "fill 0,96,120,4 c7", "fill 20,30,40,2 c9",  "fill 20,53,40,2 c9",
                           "fill 20,30,2,25 c9", "fill 58,30,2,25 c9"};
    Strings expected;
    // On each page the surround comes first: the bands lie inside it, and its colour 0 would wipe
    // them out if it came later.
    for (const char* page : {" p0", " p1"}) {
        for (const char* around : {"fill 0,0,10,100 c0", "fill 0,0,120,10 c0",
                                   "fill 0,90,120,10 c0", "fill 110,0,10,100 c0"})
            expected.push_back(std::string(around) + page);
        for (const std::string& band : bands)
            expected.push_back(band + page);
    }
    EXPECT_EQ(world.access.draw.only("fill"), expected);
    EXPECT_EQ(world.draws(), (Strings{"draw 10,10,100,80 q255"}));
}

// Panning keeps the picture: with two pages what stays in view is copied from the shown page,
// only what comes into view is drawn.
TEST(DeviceWindowOrig, APanCopiesWhatStaysInViewAndDrawsWhatComesIn) {
    WindowWorld world(2, "XRGB");
    dez::update::CanvasPlacement placement;
    placement.canvasWidth = 60;
    placement.canvasHeight = 40;
    placement.deviceX = 10;
    placement.deviceY = 10;
    placement.deviceWidth = 60;
    placement.deviceHeight = 40;
    world.place(placement);
    world.render(1, damageOf({0, 0, 100, 80}, 2));
    // Left out, the refinement would still be pending in frame 3 and mix with the draws of the
    // pan.
    world.render(2, damageOf({0, 0, 100, 80}, 0)); // refines the first frame
    placement.canvasX = 10;
    world.window->setPlacement(placement);
    world.render(3, damageOf({0, 0, 100, 80}, 0));
    EXPECT_TRUE(world.access.draw.only("fill").empty()) << "no full redraw";
    // Canvas columns 10 to 60 stay in view and go from device x 20 to x 10, a copy 50 wide.
    // Columns 60 to 70 are new and are drawn at x 60.
    EXPECT_EQ(world.access.draw.only("copy"), (Strings{"copy 10,10,50,40 from 20,10 page 0"}))
        << "the canvas moved 10 to the right: its picture moves 10 to the left";
    EXPECT_EQ(world.draws(), (Strings{"draw 60,10,10,40 q255"}));
}

// A window drawn larger than its canvas cannot copy on the device: moved content is drawn.
TEST(DeviceWindowOrig, AScaledWindowDrawsMovedContentInsteadOfCopyingIt) {
    WindowWorld world(1, "XRGB");
    world.access.draw.screen = {0, 0, 220, 180};
    dez::update::CanvasPlacement placement;
    placement.canvasWidth = 100;
    placement.canvasHeight = 80;
    placement.deviceX = 10;
    placement.deviceY = 10;
    placement.deviceWidth = 200;
    placement.deviceHeight = 160;
    world.place(placement);
    world.render(1, damageOf({0, 0, 100, 80}, 2));
    EXPECT_EQ(world.draws().size(), 1u);
    world.render(2, damageOf({0, 0, 100, 80}, 0));
    sys::DamageMap moved;
    moved.reset({0, 0, 100, 80}, {0, 0, 0});
    // Kind 1 is moved content, here by 5 in x. At scale 2 and origin 10 the area starts at 20 * 2
    // + 10 = 50 and is 30 * 2 = 60 wide, and all of it is drawn.
    moved.paint({20, 20, 30, 30}, {1, 5, 0});
    world.render(3, moved);
    EXPECT_TRUE(world.access.draw.only("copy").empty());
    EXPECT_EQ(world.draws(), (Strings{"draw 50,50,60,60 q255"}));
}
