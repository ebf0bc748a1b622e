// The adapter's drawing of one head, driven slot by slot as the framework's dispatcher does, over
// the page-drawing family's real encoder chain: what reaches the adapter, and what the framework
// is told about every frame.

#include "core/device/window/DeviceWindow.h"
#include "core/device/device/VideoDetector.h"
#include "core/device/tests/ShownPicture.h"
#include "core/device/tests/WindowDoubles.h"
#include "core/encoder/conformance/ConformanceException.h"
#include "core/encoder/tests/AssertScope.h"
#include "core/sys/time/StopWatchClock.h"
#include "tools/streamdecode/DecodedFrameStore.h"

#include <gtest/gtest.h>

#include <optional>

namespace vx::nazo::vx3::device {
namespace {

using sys::geometry::RectL;
using test::kHeight;
using test::kWidth;
using Event = dez::update::canvasViewer::Event;
using Kinds = std::vector<std::pair<std::int32_t, std::int32_t>>;

struct WindowWorld {
    WindowWorld() {
        HeadEncoderSetup setup = createPexaHeadEncoderSetup(
            writer, nullptr, 4, PageLayoutParameters(2, 0x200000, 0, 0), false);
        auto scripted =
            std::make_unique<test::ScriptedStream>(std::move(setup.videoStreamStrategy));
        stream = scripted.get();
        auto fixed = std::make_unique<test::FixedQualityPolicy>();
        fixed->answer = {255, 255};
        policy = fixed.get();
        window = std::make_unique<DeviceWindow>(
            nullptr, head, renderControl, std::move(fixed), std::move(scripted),
            std::move(setup.tileRenderer),
            std::make_unique<VideoDetector>(sys::StopWatchClock::instance()));
        window->addHandler(&log);
        window->start();
        composition.reset({0, 0, kWidth, kHeight}, 0);
    }
    ~WindowWorld() {
        window->stop();
        window->removeHandler(&log);
    }

    void showCanvas(const dez::update::CanvasPlacement& placement = test::wholePlacement()) {
        window->setPlacement(placement);
        window->setCanvasState(composition);
        window->addSurface(0, surface.get());
    }
    // The whole canvas damaged, or only the region.
    void frame(std::uint32_t number, std::optional<RectL> region = {}) {
        sys::DamageMap damage;
        damage.reset({0, 0, kWidth, kHeight},
                     {region ? sys::DamageCell::Clean : sys::DamageCell::Damaged, 0, 0});
        if (region)
            damage.paint(*region, {sys::DamageCell::Damaged, 0, 0});
        window->render(number, damage, {});
    }
    // The largest difference of a colour component between what the adapter shows and the
    // picture; 256 when the adapter shows nothing of that size.
    int largestError() const {
        encoder::test::DecodedFrameStore adapter;
        adapter.applyAll(writer.blockBytes());
        return test::largestColourError(picture.words, kWidth, kHeight, adapter.picture());
    }

    encoder::test::AssertScope asserts;
    test::FakeHead head;
    encoder::test::RecordingBufferSinkWriter writer{1 << 16};
    std::shared_ptr<DeviceWindow::RenderControlSource> renderControl =
        std::make_shared<DeviceWindow::RenderControlSource>();
    test::ScriptedStream* stream = nullptr;
    test::FixedQualityPolicy* policy = nullptr;
    std::unique_ptr<DeviceWindow> window;
    test::EventLog log;
    test::Picture picture;
    std::unique_ptr<sys::Surface> surface = picture.surface();
    sys::CompositionMap composition;
};

TEST(DeviceWindow, AFrameReachesTheAdapterAsThePicture) {
    WindowWorld world;
    world.showCanvas();
    world.frame(1);
    EXPECT_EQ(world.log.kinds(), (Kinds{{Event::FrameDone, 1}}));
    EXPECT_LE(world.largestError(), 12);
    ASSERT_EQ(world.stream->begins.size(), 1u);
    // The policy's quality, and every quality the frame used, go to the stream.
    EXPECT_EQ(world.stream->begins[0].qualities, (std::vector<std::uint8_t>{255}));
    EXPECT_EQ(world.policy->queued, (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(world.policy->sent, (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(world.stream->resumes, 1);
    EXPECT_EQ(world.asserts.count(), 0u);
}

TEST(DeviceWindow, FramesWithNothingToShowAreSkippedWithoutCoding) {
    const struct {
        const char* what;
        bool placement;
        bool canvas;
        bool damage;
    } cases[] = {
        {"no placement", false, true, true},
        {"empty canvas", true, false, true},
        {"empty damage", true, true, false},
    };
    for (const auto& c : cases) {
        WindowWorld world;
        if (c.placement)
            world.window->setPlacement(test::wholePlacement());
        sys::CompositionMap empty;
        world.window->setCanvasState(c.canvas ? world.composition : empty);
        world.window->addSurface(0, world.surface.get());
        // 255 names no surface: ignored, nothing written outside the table.
        world.window->addSurface(255, world.surface.get());
        sys::DamageMap damage;
        damage.reset({0, 0, c.damage ? kWidth : 0, kHeight}, {sys::DamageCell::Damaged, 0, 0});
        world.window->render(7, damage, {});
        EXPECT_EQ(world.log.kinds(), (Kinds{{Event::FrameSkipped, 7}})) << c.what;
        EXPECT_TRUE(world.stream->begins.empty()) << c.what;
        EXPECT_TRUE(world.stream->ends.empty()) << c.what;
        EXPECT_TRUE(world.policy->inputs.empty()) << c.what;
    }
}

TEST(DeviceWindow, AFrameIsDoneThenCompletedWhicheverComesFirst) {
    WindowWorld world;
    world.showCanvas();
    // Completed by the adapter after the render ended.
    world.frame(1);
    world.stream->complete(1);
    // Completed while the render was still ending, as a frame-store head does.
    world.stream->completeAtEnd = true;
    world.frame(2, RectL{0, 0, 64, 16});
    world.stream->completeAtEnd = false;
    // Neither set keeps a frame number: a completion repeated later reports nothing again.
    world.stream->complete(1);
    world.stream->complete(2);
    world.frame(3, RectL{0, 0, 64, 16});
    EXPECT_EQ(world.log.kinds(), (Kinds{{Event::FrameDone, 1},
                                        {Event::Informational, 1},
                                        {Event::FrameDone, 2},
                                        {Event::Informational, 2},
                                        {Event::FrameDone, 3}}));
    EXPECT_EQ(world.policy->completed, (std::vector<std::uint32_t>{1, 2, 1, 2}));
}

TEST(DeviceWindow, ANewPlacementCodesTheWholeFrameAndAnIdenticalOneDoesNot) {
    WindowWorld world;
    world.showCanvas();
    world.frame(1);
    world.frame(2, RectL{0, 0, 64, 16});
    world.window->setPlacement(test::wholePlacement());
    world.frame(3, RectL{0, 0, 64, 16});
    dez::update::CanvasPlacement moved = test::wholePlacement();
    moved.canvasWidth = kWidth / 2;
    world.window->setPlacement(moved);
    world.frame(4, RectL{0, 0, 64, 16});
    world.window->deliverMessage({});
    world.frame(5, RectL{0, 0, 64, 16});
    std::vector<bool> whole;
    for (const auto& begin : world.stream->begins)
        whole.push_back(begin.resetStore);
    EXPECT_EQ(whole, (std::vector<bool>{true, false, false, true, true}));
    // Placed again, the surfaces were handed over again: frame 3 still shows the picture.
    EXPECT_EQ(world.log.kinds().size(), 5u);
    EXPECT_EQ(world.asserts.count(), 0u);
}

TEST(DeviceWindow, AFailedFrameIsReportedAndTheNextIsCodedNormally) {
    const struct {
        const char* what;
        std::function<void()> fail;
        std::int32_t reported;
        bool endedAborted;
        bool nextWhole;
    } cases[] = {
        {"conformance", [] { throw codec::ConformanceException("too many qualities"); },
         Event::FrameAborted, true, false},
        {"other", [] { throw std::runtime_error("broken"); }, Event::FrameSkipped, false, true},
    };
    for (const auto& c : cases) {
        WindowWorld world;
        world.showCanvas();
        world.frame(1);
        world.stream->onBegin = c.fail;
        world.frame(2, RectL{0, 0, 64, 16});
        world.frame(3, RectL{0, 0, 64, 16});
        EXPECT_EQ(world.log.kinds(),
                  (Kinds{{Event::FrameDone, 1}, {c.reported, 2}, {Event::FrameDone, 3}}))
            << c.what;
        ASSERT_EQ(world.stream->ends.size(), 3u) << c.what;
        EXPECT_EQ(world.stream->ends[1], std::make_pair(2u, c.endedAborted)) << c.what;
        EXPECT_EQ(world.stream->begins[2].resetStore, c.nextWhole) << c.what;
        // What was coded again coarser heals back to the picture.
        for (std::uint32_t n = 4; n < 10; ++n)
            world.frame(n, RectL{0, 0, 0, 0});
        EXPECT_LE(world.largestError(), 12) << c.what;
    }
}

TEST(DeviceWindow, AFrameOverTheAdaptersLimitsIsAbortedAndCodedAgainWithTheNext) {
    WindowWorld world;
    world.showCanvas();
    world.frame(1);
    world.stream->overrunNext = true;
    world.frame(2, RectL{0, 0, 64, 16});
    // The adapter did not show frame 2; its completion must not be taken for a shown frame.
    world.stream->complete(2);
    world.frame(3, RectL{128, 32, 64, 16});
    EXPECT_EQ(world.log.kinds(),
              (Kinds{{Event::FrameDone, 1}, {Event::FrameAborted, 2}, {Event::FrameDone, 3}}));
    ASSERT_EQ(world.stream->begins.size(), 3u);
    // Frame 3 codes its own region at the policy's quality and frame 2's again at a lower one.
    EXPECT_EQ(world.stream->begins[2].qualities, (std::vector<std::uint8_t>{127, 255}));
    // Left alone, the region coded coarser heals back to the picture.
    for (std::uint32_t n = 4; n < 10; ++n)
        world.frame(n, RectL{0, 0, 0, 0});
    EXPECT_LE(world.largestError(), 12);
}

TEST(DeviceWindow, AFrameThatBreaksTheAdaptersLimitsWhileCodedIsCodedAgainLower) {
    // The frame's qualities outnumbered the slots, or its tiles did not fit the store: coded
    // again at the same qualities, every following frame would fail the same way.
    for (const char* what :
         {"Too many qualities specified", "Failed to allocate ifb store space"}) {
        WindowWorld world;
        world.showCanvas();
        world.frame(1);
        world.stream->onBegin = [what] { throw codec::ConformanceException(what); };
        world.frame(2, RectL{0, 0, 64, 16});
        world.frame(3, RectL{128, 32, 64, 16});
        EXPECT_EQ(world.log.kinds(),
                  (Kinds{{Event::FrameDone, 1}, {Event::FrameAborted, 2}, {Event::FrameDone, 3}}))
            << what;
        ASSERT_EQ(world.stream->begins.size(), 3u) << what;
        EXPECT_EQ(world.stream->begins[2].qualities, (std::vector<std::uint8_t>{127, 255})) << what;
    }
}

TEST(DeviceWindow, ARefreshRequestAsksTheFrameworkForAFrame) {
    WindowWorld world;
    world.renderControl->notify({RenderControlEvent::Refresh, 9});
    world.renderControl->notify({2, 0});
    world.window->stop();
    world.renderControl->notify({RenderControlEvent::Refresh, 0});
    EXPECT_EQ(world.log.entries(),
              (std::vector<test::EventLog::Entry>{{Event::WantsFrame, 0, -1}}));
}

} // namespace
} // namespace vx::nazo::vx3::device
