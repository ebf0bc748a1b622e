// The host's presents as the frame logic receives them: buffer indices, rectangle lists of any
// coordinates, mode changes, surface registrations and the update engine's signals, in any
// order. The painter's operations go to a sink that checks every damage rectangle against the
// frame; the shadows' copies run under AddressSanitizer.
#include "core/entry/virtual/Painter.h"
#include "core/entry/virtual/SourceImpl.h"
#include "core/entry/virtual/tests/SinkCanvas.h"
#include "core/sys/fuzz/FuzzSupport.h"
#include "core/sys/threads/Flag.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace vx;

// Damage is the one operation checked here; the others pass through unread. The sink reports
// itself empty and never full, so a painter writing to it finds room whatever the input does.
class CheckingSink : public sys::FifoWriter<dez::update::_UpdateOp> {
public:
    bool setAccess(const sys::SecurityIdentifier&, bool, std::uint32_t) override { return true; }
    void Add(const dez::update::_UpdateOp& op) override {
        // The frame size starts at 0 by 0, so damage written before the first mode change aborts
        // too. A rectangle touching the edge passes: x 150 with width 10 fits a frame 160 wide,
        // width 11 does not.
        if (op.kind() == dez::update::UpdateOpKind::Damage &&
            (op.damage.x < 0 || op.damage.y < 0 || op.damage.width <= 0 || op.damage.height <= 0 ||
             op.damage.x + op.damage.width > width || op.damage.y + op.damage.height > height))
            std::abort();
    }
    sys::IWaitable& getEmptyWaitable() override { return flag_; }
    sys::IWaitable& getNotFullWaitable() override { return flag_; }
    sys::FifoInfo getInfo() const override { return {}; }
    bool isEmpty() const override { return true; }
    bool isFull() const override { return false; }

    std::int32_t width = 0;
    std::int32_t height = 0;

private:
    sys::Flag flag_{true, true};
};

// Past the end of the input the bytes read as zero, so an operation cut short still gets all its
// arguments and the loop in the entry function ends after it.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool more() const { return at_ < size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    // The first byte is the highest, so FF FF FF FE gives -2. Shifting an unsigned value keeps the
    // large bit patterns well defined until the final cast.
    std::int32_t word() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | byte();
        return static_cast<std::int32_t>(value);
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Smaller than the largest mode the input may set.
constexpr std::int32_t bufferSide = 160;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sys::fuzz::prepareInput();
    Reader in(data, size);
    sys::fuzz::MemoryDataStore store;
    // The first input byte picks the copying mode, and it must be stored before the logic is built
    // from the store.
    store.set("ZeroCopy", (in.byte() & 1) != 0 ? "yes" : "no", sys::option::Program,
              sys::option::Scope::AnySide);
    CheckingSink sink;
    auto canvas = std::make_shared<tk::posixvxm::test::SinkCanvas>(sink);
    tk::posixvxm::SourceImplParts parts;
    parts.painterFactory = std::make_unique<tk::posixvxm::PainterFactory>();
    parts.store = &store;
    parts.canvasFactory = [canvas](const sys::Identity&) { return canvas; };
    tk::posixvxm::SourceImpl logic(std::move(parts));
    std::vector<std::uint8_t> buffers[2];
    for (int i = 0; i < 2; ++i) {
        buffers[i].assign(std::size_t{bufferSide} * bufferSide * 4, 0);
        logic.addSurface(reinterpret_cast<tk::posixvxm::SurfaceAddress>(buffers[i].data()), i,
                         bufferSide, bufferSide, bufferSide * 4, true);
    }
    while (in.more()) {
        switch (in.byte() % 6) {
        case 0: {
            // Sides run from 1 to 256, so a mode is never empty and may exceed the 160 pixel
            // buffers. The sink learns the size before the logic does, so that damage written
            // during the mode change is measured against the new frame.
            const std::int32_t w = in.byte() + 1;
            const std::int32_t h = in.byte() + 1;
            sink.width = w;
            sink.height = h;
            logic.setMode({w, h, 32, 60});
            break;
        }
        case 1: {
            // Index 2 is never registered, so some presents name an unknown buffer. Lists hold 0
            // to 139 rectangles, and the braces read the four words from left to right, so an
            // input replays identically.
            const std::int32_t index = in.byte() % 3;
            tk::posixvxm::DirtyRects rects(in.byte() % 140);
            for (auto& rect : rects)
                rect = {in.word(), in.word(), in.word(), in.word()};
            logic.presentDirtyRects(index, rects);
            break;
        }
        case 2:
            // The input may ask for a signal before it has set any mode.
            if (logic.painter() != nullptr)
                logic.painter()->resume(0, 0, 0);
            break;
        case 3:
            logic.processFrame();
            break;
        case 4:
            // The cast lets through the values 0 to 7 without checking that they name an
            // enumerator.
            logic.setRotation(static_cast<sys::geometry::Rotation>(in.byte() % 8));
            break;
        default: {
            // Nothing tracks what is registered, so a surface may be removed twice or added again
            // while still present.
            const std::int32_t id = in.byte() % 2;
            if ((in.byte() & 1) != 0)
                logic.removeSurface(id);
            else
                logic.addSurface(reinterpret_cast<tk::posixvxm::SurfaceAddress>(buffers[id].data()),
                                 id, bufferSide, bufferSide, bufferSide * 4, true);
            break;
        }
        }
    }
    return 0;
}
