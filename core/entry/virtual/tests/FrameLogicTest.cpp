/*
 * Plays the host and the update engine around a SourceImpl and judges it by the operations its
 * painter writes, its events and its pending rectangles. Except for the changed-tiles test, which
 * wires its own parts, the tests build a Display holding two host buffers, a store and a recording
 * sink. A frame takes three calls in order: presentDirtyRects marks the changes, the painter's
 * resume acts as the engine's signal, and processFrame takes the frame. Without the signal the
 * rectangles stay pending. The replay test feeds the recorded operations to a Replica and compares
 * pixels.
 */
#include "core/entry/virtual/Painter.h"
#include "core/entry/virtual/SourceImpl.h"
#include "core/entry/virtual/tests/VirtualDoubles.h"

#include "core/dez/ViewerCapabilities.h"
#include "core/dez/tests/ConnectionDoubles.h"
#include "core/monitor/edid/Edid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace vx::tk::posixvxm {
namespace {

using dez::update::_UpdateOp;
using dez::update::UpdateOpKind;
using sys::geometry::RectL;

class DisplayEvents : public sys::EventTemplate<VirtualDisplayEvent>::Handler {
public:
    void handle(const sys::EventTemplate<VirtualDisplayEvent>::Source*,
                const VirtualDisplayEvent& event) override {
        // The event is copied, since the reference is only lent for the call. Tests compare the
        // kinds in order and then look into single events.
        events.push_back(event);
    }
    std::vector<std::int32_t> kinds() const {
        std::vector<std::int32_t> k;
        for (const auto& e : events)
            k.push_back(e.kind);
        return k;
    }
    std::vector<VirtualDisplayEvent> events;
};

// A display of two host buffers of the given size, whose canvas hands the painter a recording
// sink.
struct Display {
    // The canvas is built on the sink, which works because the sink is declared before it.
    // Reordering the members would hand the canvas a sink not yet constructed.
    Display(std::int32_t w, std::int32_t h, bool zeroCopy = true)
        : width(w), height(h), canvas(std::make_shared<test::SinkCanvas>(sink)) {
        store.set("ZeroCopy", zeroCopy ? "yes" : "no", sys::option::Program,
                  sys::option::Scope::AnySide);
        SourceImplParts parts;
        parts.displayNumber = 0;
        parts.painterFactory = std::make_unique<PainterFactory>();
        parts.store = &store;
        // The lambda holds its own share of the canvas, so every identity gets the same one and
        // the operations all end up in the one sink.
        auto kept = canvas;
        parts.canvasFactory = [kept](const sys::Identity&) { return kept; };
        logic = std::make_unique<SourceImpl>(std::move(parts));
        for (auto& buffer : buffers)
            buffer.assign(static_cast<std::size_t>(width) * height * 4, 0);
        logic->addSurface(address(0), 0, width, height, width * 4, true);
        logic->addSurface(address(1), 1, width, height, width * 4, true);
        // The handler is in place before the mode is set, so events raised by that first mode are
        // recorded as well; tests that count events clear the list first.
        logic->getEventSource().addHandler(&events);
        logic->setMode({width, height, 32, 60});
    }
    ~Display() {
        // The handler must leave while the logic still exists, and the logic must go while the
        // store, sink and buffers it was given are still alive.
        logic->getEventSource().removeHandler(&events);
        logic.reset();
    }
    SurfaceAddress address(int index) {
        return reinterpret_cast<SurfaceAddress>(buffers[index].data());
    }
    // Stands in for the update engine asking for a frame. It uses the painter unchecked, so a mode
    // must have been set; the constructor sees to that.
    void signal() { logic->painter()->resume(0, 0, 0); }

    std::int32_t width;
    std::int32_t height;
    dez::test::MemoryStore store;
    test::RecordingSink sink;
    std::shared_ptr<test::SinkCanvas> canvas;
    std::vector<std::uint8_t> buffers[2];
    DisplayEvents events;
    std::unique_ptr<SourceImpl> logic;
};

TEST(FrameLogic, PendingRectanglesBecomeTheWholeFrameAfter128) {
    Display display(1920, 1080);
    display.sink.clear();
    DirtyRects rects;
    // The rectangles are 5 wide at steps of 10, so no two touch and the count of 128 means one
    // entry each. The last ends at x 1275, well inside the frame.
    for (int i = 0; i < 128; ++i)
        rects.push_back({i * 10, 0, 5, 5});
    display.logic->presentDirtyRects(0, rects);
    EXPECT_EQ(display.logic->pending(), 128u);
    // The 129th rectangle does not join the list: the 128 waiting ones give way to a single entry
    // for the whole frame.
    display.logic->presentDirtyRects(0, {{0, 500, 5, 5}});
    EXPECT_EQ(display.logic->pending(), 1u);
    // The first 128 were written as damage when they arrived, and the whole frame was written in
    // place of the last one, which makes 129.
    const std::vector<_UpdateOp> ops = display.sink.ops();
    ASSERT_EQ(ops.size(), 129u);
    EXPECT_EQ((RectL{ops.back().damage.x, ops.back().damage.y, ops.back().damage.width,
                     ops.back().damage.height}),
              (RectL{0, 0, 1920, 1080}));
    // After the collapse the list grows again, even for a rectangle that the whole-frame entry
    // already covers.
    display.logic->presentDirtyRects(0, {{7, 7, 5, 5}});
    EXPECT_EQ(display.logic->pending(), 2u);
}

TEST(FrameLogic, FramesAreTakenOnlyAfterTheEngineSignalled) {
    Display display(256, 128);
    display.sink.clear();
    display.events.events.clear();
    display.logic->presentDirtyRects(0, {{0, 0, 10, 10}});
    display.logic->presentDirtyRects(0, {{50, 50, 10, 10}});
    // No signal has come since the display was built, so this step must leave both rectangles
    // waiting.
    display.logic->processFrame();
    EXPECT_EQ(display.logic->pending(), 2u);
    display.signal();
    display.logic->processFrame();
    EXPECT_EQ(display.logic->pending(), 0u);
    // These are all the events since the clear: the step without a signal raised none of its own,
    // and two presents led to one frame.
    EXPECT_EQ(display.events.kinds(), (std::vector<std::int32_t>{VirtualDisplayEvent::DrawNext,
                                                                 VirtualDisplayEvent::FrameTaken}));
    const std::vector<int> kinds = display.sink.kinds();
    // Only the tail is compared, because the damage of the two presents comes before the three
    // operations that end the frame.
    EXPECT_EQ(std::vector<int>(kinds.end() - 3, kinds.end()), (std::vector<int>{9, 7, 12}));
}

TEST(FrameLogic, PresentsOfUnknownBuffersAndEmptyPresentsMarkNothing) {
    Display display(256, 128);
    // Only the indices 0 and 1 are registered.
    display.logic->presentDirtyRects(5, {{0, 0, 10, 10}});
    EXPECT_EQ(display.logic->pending(), 0u);
    display.logic->presentDirtyRects(1, {});
    EXPECT_EQ(display.logic->pending(), 0u);
    // With the signal standing, the step is free to take a frame, so the empty sink shows that it
    // was the lack of changes that held it back.
    display.signal();
    display.sink.clear();
    display.logic->processFrame();
    EXPECT_TRUE(display.sink.kinds().empty());
}

TEST(FrameLogic, RemovingTheCurrentBufferResetsTheDirtyMap) {
    Display display(256, 128);
    display.logic->presentDirtyRects(1, {{0, 0, 10, 10}});
    display.logic->removeSurface(1);
    // Cleared after the removal, so what is found below was written by the frame step.
    display.sink.clear();
    display.logic->processFrame();
    const std::vector<_UpdateOp> ops = display.sink.ops();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].damage.width, 256);
    // The small rectangle of the removed buffer is replaced by one entry for the full width of
    // 256. It stays pending because the engine has not signalled.
    EXPECT_EQ(display.logic->pending(), 1u);
}

TEST(FrameLogic, ARotationWithoutANewModeMakesThePainterStale) {
    Display display(256, 128);
    display.logic->setRotation(sys::geometry::Rotation::Rotate90);
    display.logic->presentDirtyRects(0, {{0, 0, 10, 10}});
    display.signal();
    display.sink.clear();
    display.logic->processFrame();
    // A signal and a pending rectangle are both there, yet none of the frame-ending operations 9,
    // 7 and 12 appears: a stale painter takes no frame.
    EXPECT_EQ(display.sink.kinds(), (std::vector<int>{5}));
    // The size is the old one, which by itself would keep the painter as it is; the waiting
    // rotation must still take effect here.
    display.logic->setMode({256, 128, 32, 60});
    EXPECT_EQ(display.logic->painter()->rotation(), sys::geometry::Rotation::Rotate90);
}

TEST(FrameLogic, SameSizeModeKeepsThePainterAndZeroAreaMakesNone) {
    Display display(256, 128);
    IPainter<SurfaceAddress>* painter = display.logic->painter();
    display.logic->setMode({256, 128, 16, 30});
    // The painter depends on the size, not on depth or rate: the pointer stays the same while
    // getMode below already reports the new depth.
    EXPECT_EQ(display.logic->painter(), painter);
    EXPECT_EQ(display.logic->getMode().bitsPerPixel, 16);
    // A width of zero leaves no frame to paint, and the painter in use must survive such a mode.
    display.logic->setMode({0, 128, 32, 60});
    EXPECT_EQ(display.logic->painter(), painter);
}

TEST(FrameLogic, AnInvalidViewerEdidIsReplacedByAMadeOne) {
    Display display(256, 128);
    display.events.events.clear();
    dez::ViewerRecord record{};
    // A marker byte, looked for again in the first event at the end of the test.
    record[0] = 7;
    // The 128 zero bytes have the length of an EDID block but lack its fixed header, so they
    // cannot pass as valid.
    auto viewer = std::make_shared<dez::EdidViewerCapabilities>(
        sys::Edid(std::vector<std::uint8_t>(128, 0).data(), 128),
        sys::DisplayMode{1920, 1080, 32, 60},
        sys::DisplayModes{{1920, 1080, 32, 60}, {1280, 720, 32, 60}}, sys::DisplayModes{}, "v",
        record, 0);
    display.logic->attachCapabilities(viewer);
    sys::Edid edid;
    display.logic->getEdid(edid);
    EXPECT_TRUE(sys::Edid::isValid(edid.bytes()));
    EXPECT_EQ(sys::Edid::monitorName(edid.bytes()), "Vextrel 1");
    EXPECT_EQ(display.logic->getModes().size(), 2u);
    // The list must have exactly these two entries before the first is indexed. That one has to
    // carry the viewer's record, recognised by its 7.
    ASSERT_EQ(display.events.kinds(), (std::vector<std::int32_t>{6, 1}));
    EXPECT_EQ(display.events.events[0].connection[0], 7);
}

// The replica an update engine would build from the operations: at every frame end, each damaged
// rectangle is read from the shadow it names.
class Replica {
public:
    Replica(std::int32_t width, std::int32_t height)
        : width_(width), pixels_(static_cast<std::size_t>(width) * height * 4) {}

    void take(const _UpdateOp& op) {
        switch (op.kind()) {
        // A later definition of the same id replaces the earlier one. Damage is looked up only at
        // the frame end, so it reads from the latest address.
        case UpdateOpKind::DefineSurface:
            surfaces_[op.head.surfaceId] = {op.define.address, op.define.pitch};
            break;
        case UpdateOpKind::Damage:
            damage_.push_back(
                {op.head.surfaceId, {op.damage.x, op.damage.y, op.damage.width, op.damage.height}});
            break;
        case UpdateOpKind::Present:
            for (const auto& [id, rect] : damage_) {
                // Damage naming a surface that was never defined makes at() throw, which fails the
                // test instead of reading from a made-up address.
                const auto& [address, pitch] = surfaces_.at(id);
                const auto* top = reinterpret_cast<const std::uint8_t*>(address);
                // Rows in the replica are packed while the shadow's rows follow its own pitch, so
                // each is copied by itself. In a replica 200 wide, x 10 and y 2 is pixel 410, at
                // byte 1640.
                for (std::int32_t y = rect.y; y < rect.y + rect.height; ++y)
                    std::memcpy(&pixels_[static_cast<std::size_t>(y * width_ + rect.x) * 4],
                                top + std::int64_t{y} * pitch + rect.x * 4,
                                static_cast<std::size_t>(rect.width) * 4);
            }
            // Without this, later frames would copy old rectangles again and hide damage that the
            // painter forgot to write.
            damage_.clear();
            ++frames;
            break;
        default:
            break;
        }
    }

    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    int frames = 0;

private:
    std::int32_t width_;
    std::vector<std::uint8_t> pixels_;
    std::map<std::uint8_t, std::pair<std::uint64_t, std::int32_t>> surfaces_;
    std::vector<std::pair<std::uint8_t, RectL>> damage_;
};

class FrameReplay : public ::testing::TestWithParam<bool> {};

// A host draws each frame's changes into the next of its two buffers, which still holds the frame
// before the last; the painter's operations must let a viewer rebuild every frame exactly.
TEST_P(FrameReplay, ReplayReproducesEveryPresentedFrame) {
    constexpr std::int32_t W = 200;
    constexpr std::int32_t H = 120;
    // The replica outlives the display, whose teardown still hands the observer operations.
    Replica replica(W, H);
    Display display(W, H, GetParam());
    // The surfaces were defined while the display was built, before an observer was set. The
    // replica needs those definitions, or its first frame end would find no surface.
    for (const _UpdateOp& op : display.sink.ops())
        replica.take(op);
    // The operations just replayed may contain frame ends, so the count is taken from here.
    const int framesBefore = replica.frames;
    // The replica has to read at the moment of each frame end. Replaying the record after the loop
    // would read shadows that later frames have changed.
    display.sink.observer = [&replica](const _UpdateOp& op) { replica.take(op); };
    std::vector<std::uint8_t> truth(static_cast<std::size_t>(W) * H * 4, 0);
    // The fixed seed gives the same rectangles on every run, so a failing frame number can be
    // reproduced.
    std::mt19937 random(27);
    for (int frame = 0; frame < 40; ++frame) {
        const int index = frame % 2;
        DirtyRects rects;
        const int count = 1 + static_cast<int>(random() % 4);
        for (int r = 0; r < count; ++r) {
            RectL rect{static_cast<std::int32_t>(random() % W),
                       static_cast<std::int32_t>(random() % H),
                       1 + static_cast<std::int32_t>(random() % 60),
                       1 + static_cast<std::int32_t>(random() % 40)};
            // Cuts the rectangle at the frame edge, since the drawing below does not clip: x 190
            // with width 60 becomes width 10. As x is at most 199, at least one column remains.
            rect.width = std::min(rect.width, W - rect.x);
            rect.height = std::min(rect.height, H - rect.y);
            const auto colour = static_cast<std::uint8_t>(random());
            for (std::int32_t y = rect.y; y < rect.y + rect.height; ++y) {
                for (std::int32_t x = rect.x; x < rect.x + rect.width; ++x) {
                    const std::size_t at = static_cast<std::size_t>(y * W + x) * 4;
                    for (int c = 0; c < 4; ++c) {
                        // The four bytes of a pixel differ by their position, so a copy shifted by
                        // a byte shows up.
                        truth[at + c] = static_cast<std::uint8_t>(colour + c);
                        display.buffers[index][at + c] = static_cast<std::uint8_t>(colour + c);
                    }
                }
            }
            rects.push_back(rect);
        }
        display.logic->presentDirtyRects(index, rects);
        display.signal();
        display.logic->processFrame();
        ASSERT_EQ(replica.pixels(), truth) << "frame " << frame;
        if (GetParam()) {
            // The host drew only this frame's rectangles here, while the previous frame's went
            // into the other buffer. Equality therefore means that the logic carried the missing
            // changes over into the host's own buffer.
            ASSERT_EQ(display.buffers[index], truth) << "host buffer of frame " << frame;
        }
    }
    // Each pass of present, signal and step must end exactly one frame, neither merging nor
    // repeating any.
    EXPECT_EQ(replica.frames - framesBefore, 40);
}

INSTANTIATE_TEST_SUITE_P(Shadows, FrameReplay, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& shadows) {
                             return shadows.param ? "ZeroCopy" : "SelfContained";
                         });

} // namespace
} // namespace vx::tk::posixvxm

namespace vx::tk::posixvxm {
namespace {

TEST(FrameLogic, BottomUpSurfacesGetViewsFromTheirLastRow) {
    Display display(64, 32);
    std::vector<std::uint8_t> host(7680 * 1080);
    // A row is 1920 pixels of 4 bytes, hence 7680, and the last argument marks the rows as stored
    // bottom up.
    display.logic->addSurface(reinterpret_cast<SurfaceAddress>(host.data()), 2, 1920, 1080, 7680,
                              false);
    const Shadows shadows = display.logic->createShadows({1920, 1080});
    ASSERT_EQ(shadows.size(), 3u);
    // The view starts at the last stored row, 1079 rows in, and walks backwards. Row 0 is read
    // there and row 1079 at the start of the buffer, so the view never leaves it.
    EXPECT_EQ(shadows[2]->pitch(), -7680);
    EXPECT_EQ(shadows[2]->pixels(), host.data() + 7680 * 1079);
    EXPECT_EQ(shadows[2]->bytesPerPixel(), 4);
}

// The host releases a surface from its own thread while the display's thread copies frames out
// of it, then reuses the memory: the release waits for a copy in flight, and the painter lets go
// of the buffer, so that nothing of the core reads it once the release has returned.
TEST(FrameLogic, ASurfaceReleasedWhileFramesAreCopiedIsNeverReadAfterwards) {
    for (int round = 0; round < 20; ++round) {
        // ZeroCopy is off, so that frames are copied out of the host's buffer, which is what the
        // release has to wait for.
        Display display(128, 64, false);
        std::atomic<bool> released{false};
        std::thread frames([&] {
            while (!released.load()) {
                display.logic->presentDirtyRects(0, {{0, 0, 128, 64}});
                display.signal();
                display.logic->processFrame();
            }
        });
        // The delay steps through 0, 200, 400, 600 and 800 microseconds, so the release meets the
        // other thread at different points of its loop.
        std::this_thread::sleep_for(std::chrono::microseconds(200 * (round % 5)));
        display.logic->removeSurface(0);
        // Overwritten at once and before the flag is set, so the other thread is still presenting
        // this buffer while its memory changes.
        std::fill(display.buffers[0].begin(), display.buffers[0].end(), std::uint8_t{0x5A});
        released = true;
        frames.join();
        EXPECT_EQ(display.logic->createShadows({128, 64}).size(), 1u);
    }
}

// The host draws a rectangle of one colour into a buffer and into the picture it means.
void draw(Display& display, std::vector<std::uint8_t>& truth, int index, const RectL& rect,
          std::uint8_t colour) {
    // Nothing is clipped, so the rectangle must lie inside the buffer. In a display 64 wide, x 4
    // and y 4 is pixel 260, at byte 1040.
    for (std::int32_t y = rect.y; y < rect.y + rect.height; ++y)
        for (std::int32_t x = rect.x; x < rect.x + rect.width; ++x)
            for (int c = 0; c < 4; ++c) {
                const std::size_t at = static_cast<std::size_t>(y * display.width + x) * 4 + c;
                truth[at] = colour;
                display.buffers[index][at] = colour;
            }
}

// The host releases the buffer of the frame before while its next frame, in the other buffer,
// waits to be taken (as on an unplug): the changes that buffer alone holds reach the presented
// one before the host frees the memory, and overlap none of the new frame's own.
TEST(FrameLogic, ReleasingTheBufferOfTheFrameBeforeHandsItsChangesToThePresentedOne) {
    Display display(64, 32);
    std::vector<std::uint8_t> truth(display.buffers[0].size(), 0);
    draw(display, truth, 0, {4, 4, 30, 12}, 0x31);
    display.logic->presentDirtyRects(0, {{4, 4, 30, 12}});
    display.signal();
    display.logic->processFrame();
    // The two rectangles share x 20 to 33 and y 8 to 15. Copying the whole of the old rectangle
    // over would put 0x31 back on top of the new 0x62 there.
    draw(display, truth, 1, {20, 8, 24, 16}, 0x62);
    display.logic->presentDirtyRects(1, {{20, 8, 24, 16}});
    display.logic->removeSurface(0);
    // The fill plays the part of reused memory: a copy made only at the next frame step would
    // bring 0x5A into the other buffer.
    std::fill(display.buffers[0].begin(), display.buffers[0].end(), std::uint8_t{0x5A});
    display.signal();
    display.logic->processFrame();
    // The first rectangle was never drawn into this buffer by the host, so it can only have come
    // from the released one.
    EXPECT_EQ(display.buffers[1], truth);
    EXPECT_EQ(display.logic->pending(), 0u);
}

// The host releases the buffer of the frame just taken, and its present of the other buffer
// reaches the display's thread before any frame step: the changes owed from the released buffer
// have nowhere to come from, so that frame is taken whole.
TEST(FrameLogic, ReleasingTheBufferOfTheFrameJustTakenMakesTheNextFrameWhole) {
    Display display(64, 32);
    display.logic->presentDirtyRects(0, {{4, 4, 30, 12}});
    display.signal();
    display.logic->processFrame();
    display.sink.clear();
    display.logic->removeSurface(0);
    // No frame step runs between the release and this present, so the present itself meets the gap
    // the release left.
    display.logic->presentDirtyRects(1, {{20, 8, 24, 16}});
    display.signal();
    display.logic->processFrame();
    std::vector<RectL> damaged;
    for (const _UpdateOp& op : display.sink.ops())
        if (op.kind() == UpdateOpKind::Damage)
            damaged.push_back({op.damage.x, op.damage.y, op.damage.width, op.damage.height});
    // Other damage may stand beside it, such as the present's own rectangle, so the whole frame is
    // searched for and not expected alone.
    EXPECT_NE(std::find(damaged.begin(), damaged.end(), RectL{0, 0, 64, 32}), damaged.end());
    EXPECT_EQ(display.logic->pending(), 0u);
}

// The host's pitch is outside input: one that would make rows overlap or run backwards (a
// pitch of 2^31 or more arrives negative) would have the core read past the host's buffer.
TEST(FrameLogic, ASurfaceWhosePitchCannotHoldItsRowsIsRefused) {
    Display display(64, 32);
    std::vector<std::uint8_t> host(64 * 4 * 32);
    const auto base = reinterpret_cast<SurfaceAddress>(host.data());
    // A row needs 256 bytes. The list holds one byte less, no advance at all, a plain negative
    // pitch and the lowest 32-bit value.
    const std::int32_t pitches[] = {64 * 4 - 1, 0, -256, static_cast<std::int32_t>(0x80000000u)};
    for (const std::int32_t pitch : pitches) {
        SCOPED_TRACE(pitch);
        display.logic->addSurface(base, 2, 64, 32, pitch, true);
        // The count stays at the two surfaces of the display, so the refused one left no entry
        // behind.
        EXPECT_EQ(display.logic->createShadows({64, 32}).size(), 2u);
    }
    // Exactly 256 bytes is enough, and the index refused before can still be used.
    display.logic->addSurface(base, 2, 64, 32, 64 * 4, true);
    EXPECT_EQ(display.logic->createShadows({64, 32}).size(), 3u);
}

// A mode larger than the buffers the host registered: every copy and every described surface
// stays inside the host's memory (AddressSanitizer watches the copies).
TEST(FrameLogic, AModeLargerThanTheHostBuffersNeverReachesPastThem) {
    for (const bool zeroCopy : {true, false}) {
        Display display(64, 48, zeroCopy);
        display.logic->setMode({200, 100, 32, 60});
        // The buffers go 0, 1, 0, so the last frame returns to one already presented and brings
        // changes from the other along.
        for (int frame = 0; frame < 3; ++frame) {
            display.logic->presentDirtyRects(frame % 2, {{0, 0, 200, 100}});
            display.signal();
            display.logic->processFrame();
        }
        for (const _UpdateOp& op : display.sink.ops()) {
            // The described sizes are held to the host's 64 by 48 only with ZeroCopy on; with it
            // off, the test relies on the copies being watched.
            if (op.kind() == UpdateOpKind::DefineSurface && zeroCopy) {
                EXPECT_LE(op.define.width, 64);
                EXPECT_LE(op.define.height, 48);
            }
        }
        EXPECT_EQ(display.logic->pending(), 0u);
    }
}

} // namespace
} // namespace vx::tk::posixvxm

namespace vx::tk::posixvxm {
namespace {

// Answers come from the public fields, which a test may change between presents. The tile list is
// returned whatever compare answered, so ignoring it after a failure is up to the caller.
class ScriptedProcessor : public gpu::PixelProcessor {
public:
    std::uint32_t compare(gpu::SurfaceHandle surface, bool) override {
        compared.push_back(surface);
        return answer;
    }
    bool configure(std::uint32_t w, std::uint32_t, std::int32_t) override {
        configuredWidth = w;
        return true;
    }
    void report(const gpu::PixelStatistics&) override {}
    gpu::TileList changedTiles() override { return tiles; }

    std::uint32_t answer = gpu::TilesValid;
    gpu::TileList tiles;
    std::vector<gpu::SurfaceHandle> compared;
    std::uint32_t configuredWidth = 0;
};

class ScriptedPlatform : public PlatformFactory {
public:
    explicit ScriptedPlatform(ScriptedProcessor*& made) : made_(made) {}
    std::unique_ptr<gpu::IPixelProcessorFactory>
    createPixelProcessorFactory(sys::option::DataStore*) override {
        struct Factory : gpu::IPixelProcessorFactory {
            explicit Factory(ScriptedProcessor*& m) : made(m) {}
            std::unique_ptr<gpu::PixelProcessor> create(std::uint32_t) override {
                auto processor = std::make_unique<ScriptedProcessor>();
                // The test keeps a plain pointer while ownership moves to the caller, so it may be
                // used only as long as the logic holds the processor.
                made = processor.get();
                return processor;
            }
            ScriptedProcessor*& made;
        };
        return std::make_unique<Factory>(made_);
    }

private:
    // A reference to the test's own pointer, passed on to the factory, so the processor made deep
    // inside the logic becomes reachable from the test.
    ScriptedProcessor*& made_;
};

// With large-screen boost on, the processor's changed tiles replace the host's rectangles; any
// answer but a valid tile list falls back to them.
TEST(FrameLogic, ChangedTilesReplaceTheHostsRectangles) {
    dez::test::MemoryStore store;
    store.set("LargeScreenBoostCapable", "yes", sys::option::Program, sys::option::Scope::AnySide);
    test::RecordingSink sink;
    auto canvas = std::make_shared<test::SinkCanvas>(sink);
    ScriptedProcessor* processor = nullptr;
    SourceImplParts parts;
    parts.painterFactory = std::make_unique<PainterFactory>();
    parts.store = &store;
    parts.canvasFactory = [canvas](const sys::Identity&) { return canvas; };
    parts.platformFactory = std::make_unique<ScriptedPlatform>(processor);
    SourceImpl logic(std::move(parts));
    // Checked right after construction: the processor must exist before any mode is set, and the
    // lines below use it unchecked.
    ASSERT_NE(processor, nullptr);
    std::vector<std::uint8_t> buffers[2];
    for (int i = 0; i < 2; ++i) {
        buffers[i].resize(200 * 100 * 4);
        logic.addSurface(reinterpret_cast<SurfaceAddress>(buffers[i].data()), i, 200, 100, 800,
                         true);
    }
    logic.setMode({200, 100, 32, 60});
    EXPECT_EQ(processor->configuredWidth, 200u);
    sink.clear();
    // The answer is valid and the tile list empty, which means that nothing changed, so the host's
    // rectangle is dropped.
    logic.presentDirtyRects(1, {{0, 0, 5, 5}});
    EXPECT_EQ(logic.pending(), 0u);
    processor->tiles = {0, 5};
    logic.presentDirtyRects(0, {{0, 0, 5, 5}});
    // Each present is compared once, including the one before that found no change.
    ASSERT_EQ(processor->compared.size(), 2u);
    EXPECT_EQ(processor->compared[1], reinterpret_cast<SurfaceAddress>(buffers[0].data()));
    std::vector<RectL> damaged;
    for (const _UpdateOp& op : sink.ops())
        damaged.push_back({op.damage.x, op.damage.y, op.damage.width, op.damage.height});
    // Tile 5 of a frame four tiles wide is the second of the second row; both are clipped.
    EXPECT_EQ(damaged, (std::vector<RectL>{{0, 0, 64, 64}, {64, 64, 64, 36}}));
    // The tiles 0 and 5 are still in the list, but after this answer the host's rectangle must
    // come through in their place.
    processor->answer = gpu::CompareFailed;
    sink.clear();
    logic.presentDirtyRects(1, {{1, 2, 3, 4}});
    ASSERT_EQ(sink.ops().size(), 1u);
    EXPECT_EQ(sink.ops()[0].damage.x, 1);
}

} // namespace
} // namespace vx::tk::posixvxm
