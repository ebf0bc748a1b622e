// A display whose viewer reads the host's buffers in place, on threads of their own as an
// encoder does: the host must not draw into a buffer while the viewer still reads its frame.

#include "core/entry/virtual/Painter.h"
#include "core/entry/virtual/SourceImpl.h"

#include "core/dez/canvas/Canvas.h"
#include "core/dez/tests/ConnectionDoubles.h"
#include "core/dez/update/ICanvasViewer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace vx::tk::posixvxm {
namespace {

using namespace std::chrono_literals;
using dez::update::canvasViewer::Event;

// Reads the pixels of every frame it takes, refreshes included, on its own thread, a little
// slowly, as the adapter's encoder does; then answers. It reads every view it holds, or only the
// surfaces that the canvas state it was last given names.
class ReadingViewer : public dez::update::ICanvasViewer {
public:
    enum class Reads { EveryView, TheLayout };

    explicit ReadingViewer(Reads reads) : reads_(reads), reader_([this] { run(); }) {}
    ~ReadingViewer() override {
        {
            std::lock_guard guard(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        reader_.join();
    }

    bool setPlacement(const dez::update::CanvasPlacement&) override { return true; }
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
        layout_ = composition;
        return true;
    }
    bool render(std::uint32_t frameNumber, const sys::DamageMap&,
                const dez::update::FrameInfo&) override {
        {
            std::lock_guard guard(lock_);
            frames_.push_back(frameNumber);
            ++taken_;
        }
        wake_.notify_all();
        return true;
    }
    bool signalIdle() override { return true; }
    bool deliverMessage(const dez::update::CanvasMessage&) override { return true; }

    std::uint32_t framesTaken() {
        std::lock_guard guard(lock_);
        return taken_;
    }

private:
    void run() {
        std::unique_lock guard(lock_);
        for (;;) {
            wake_.wait(guard, [this] { return stopping_ || !frames_.empty(); });
            if (stopping_)
                return;
            const std::uint32_t frame = frames_.front();
            frames_.pop_front();
            if (reads_ == Reads::EveryView)
                readEveryView();
            else
                readTheLayout();
            guard.unlock();
            std::this_thread::sleep_for(2ms);
            notify(Event{this, Event::FrameDone, static_cast<std::int32_t>(frame), 0});
            guard.lock();
        }
    }

    void readEveryView() {
        for (const auto& [id, view] : views_) {
            const sys::geometry::RectD bounds = view->bounds();
            std::vector<std::uint32_t> plane(static_cast<std::size_t>(bounds.width) *
                                             static_cast<std::size_t>(bounds.height));
            view->readXrgb(bounds, plane.data());
        }
    }

    void readTheLayout() {
        std::vector<std::uint32_t> row;
        for (auto at = layout_.begin();;) {
            const sys::geometry::RectL rect = at.rect();
            const auto view = views_.find(at.cell->value);
            if (view != views_.end() && rect.width > 0 && rect.height > 0) {
                row.resize(static_cast<std::size_t>(rect.width) *
                           static_cast<std::size_t>(rect.height));
                view->second->readXrgb({static_cast<double>(rect.x), static_cast<double>(rect.y),
                                        static_cast<double>(rect.width),
                                        static_cast<double>(rect.height)},
                                       row.data());
            }
            if (!at.next())
                break;
        }
    }

    const Reads reads_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::map<std::uint8_t, const sys::Surface*> views_;
    sys::CompositionMap layout_;
    std::deque<std::uint32_t> frames_;
    std::uint32_t taken_ = 0;
    bool stopping_ = false;
    std::thread reader_;
};

// The host's side of the ready flag.
class DrawPermission : public sys::EventTemplate<VirtualDisplayEvent>::Handler {
public:
    void handle(const sys::EventTemplate<VirtualDisplayEvent>::Source*,
                const VirtualDisplayEvent& event) override {
        if (event.kind != VirtualDisplayEvent::DrawNext)
            return;
        {
            std::lock_guard guard(lock_);
            given_ = true;
        }
        wake_.notify_all();
    }
    bool take() {
        std::unique_lock guard(lock_);
        if (!wake_.wait_for(guard, 10s, [this] { return given_; }))
            return false;
        given_ = false;
        return true;
    }

private:
    std::mutex lock_;
    std::condition_variable wake_;
    bool given_ = false;
};

// A display over two host buffers that its viewers read in place, the host's side of the ready
// flag subscribed, its mode set.
class ZeroCopyThreads : public ::testing::Test {
protected:
    static constexpr std::int32_t width = 128;
    static constexpr std::int32_t height = 32;

    ZeroCopyThreads() : logic(zeroCopyParts(store)) {
        for (std::uint32_t index = 0; index < 2; ++index) {
            buffers[index].assign(std::size_t{width} * height * 4, 0);
            logic.addSurface(reinterpret_cast<SurfaceAddress>(buffers[index].data()),
                             static_cast<std::int32_t>(index), width, height, width * 4, true);
        }
        logic.getEventSource().addHandler(&permission);
        logic.setMode({width, height, 32, 60});
    }
    ~ZeroCopyThreads() override { logic.getEventSource().removeHandler(&permission); }

    static SourceImplParts zeroCopyParts(dez::test::MemoryStore& store) {
        store.set("ZeroCopy", "yes", sys::option::Program, sys::option::Scope::AnySide);
        SourceImplParts parts;
        parts.painterFactory = std::make_unique<PainterFactory>();
        parts.store = &store;
        parts.canvasFactory = dez::createFrameworkCanvas;
        return parts;
    }

    dez::test::MemoryStore store;
    SourceImpl logic;
    std::vector<std::uint8_t> buffers[2];
    DrawPermission permission;
};

TEST_F(ZeroCopyThreads, TheHostDrawsIntoABufferOnlyOnceTheViewerHasLetGoOfItsFrame) {
    ReadingViewer viewer(ReadingViewer::Reads::EveryView);
    const std::shared_ptr<dez::IViewerCanvas> canvas = logic.canvasHandle();
    canvas->attachViewer(&viewer, {0, 0, width, height, 0, 0, width, height, 0});

    std::int32_t index = 0;
    for (int frame = 1; frame <= 20; ++frame) {
        ASSERT_TRUE(permission.take()) << "frame " << frame;
        std::memset(buffers[index].data(), frame, buffers[index].size());
        logic.presentDirtyRects(index, {{0, 0, width, height}});
        logic.processFrame();
        index = 1 - index;
    }
    canvas->detachViewer(&viewer);
}

// A host that takes longer to draw a frame than the engine waits before it refreshes an idle
// screen: the refreshes go out while the host draws, and must read only what it presented. The
// display's thread takes a frame step whenever it wakes, before the first present too.
TEST_F(ZeroCopyThreads, RefreshesWhileTheHostDrawsReadOnlyThePresentedBuffer) {
    constexpr std::int32_t strips = 8;
    // A frame step before the first present, and time for the engine to take it.
    logic.processFrame();
    std::this_thread::sleep_for(100ms);
    ReadingViewer viewer(ReadingViewer::Reads::TheLayout);
    const std::shared_ptr<dez::IViewerCanvas> canvas = logic.canvasHandle();

    std::int32_t index = 0;
    constexpr int frames = 8;
    for (int frame = 1; frame <= frames; ++frame) {
        // The host draws its first buffer at once, as it was told when it made the display; the
        // adapter arrives while it draws.
        if (frame > 1) {
            ASSERT_TRUE(permission.take()) << "frame " << frame;
        }
        const std::size_t strip = buffers[index].size() / strips;
        for (std::int32_t part = 0; part < strips; ++part) {
            if (frame == 1 && part == 1)
                canvas->attachViewer(&viewer, {0, 0, width, height, 0, 0, width, height, 0});
            if (part == strips / 2)
                logic.processFrame();
            std::memset(buffers[index].data() + strip * static_cast<std::size_t>(part), frame,
                        strip);
            std::this_thread::sleep_for(20ms);
        }
        logic.presentDirtyRects(index, {{0, 0, width, height}});
        logic.processFrame();
        index = 1 - index;
    }
    EXPECT_GT(viewer.framesTaken(), static_cast<std::uint32_t>(frames))
        << "no refresh went out while the host drew";
    canvas->detachViewer(&viewer);
}

} // namespace
} // namespace vx::tk::posixvxm
