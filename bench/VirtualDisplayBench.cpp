// A virtual display's costs per frame at 3840x2160.
// "diff_*": the CPU pixel processor (capture of the frame into its staging copy and the tile
// comparison) beside memcmp of the same two frames row by row; the goal is a ratio of 0.9. On the
// software device the capture is the CPU's copy of the whole frame, which Direct3D leaves to the
// graphics processor.
// "painter_full_frame": a whole-frame change taken by the frame logic and its painter into
// self-contained shadows, beside one memcpy of the frame.
#include "core/entry/gpu/PixelProcessorCPU.h"
#include "core/entry/gpu/d3d11/VXD3D11.h"
#include "core/entry/virtual/Painter.h"
#include "core/entry/virtual/SourceImpl.h"
#include "core/entry/virtual/tests/SinkCanvas.h"
#include "os/Direct3D11.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vx::tk {
namespace {

constexpr std::uint32_t frameWidth = 3840;
constexpr std::uint32_t frameHeight = 2160;
constexpr std::size_t frameBytes = std::size_t{frameWidth} * frameHeight * 4;

// Two frames that differ in the given tiles (every changeEvery-th tile; 0: one tile).
struct FramePair {
    explicit FramePair(std::uint32_t changeEvery)
        : previous(frameBytes, 0x30), current(frameBytes, 0x30) {
        const gpu::TileGrid grid{frameWidth, frameHeight};
        for (std::uint32_t t = 0; t < grid.tileCount(); ++t) {
            if (changeEvery == 0 ? t != grid.tileCount() / 2 : t % changeEvery != 0)
                continue;
            const sys::geometry::RectL tile = grid.tileRect(t);
            current[(std::size_t(tile.y + tile.height - 1) * frameWidth + tile.x + tile.width - 1) *
                    4] ^= 1;
        }
    }
    std::vector<std::uint8_t> previous;
    std::vector<std::uint8_t> current;
};

void differencing(benchmark::State& state, std::uint32_t changeEvery) {
    FramePair frames(changeEvery);
    auto access = std::make_unique<gpu::d3d11::VXD3D11>(os::d3d11::openSoftwareRuntime());
    std::shared_ptr<gpu::IVXD3D11Device> device;
    std::shared_ptr<gpu::IVXD3D11DeviceContext> context;
    access->createDevice(device, context);
    gpu::PixelProcessorCPU processor(device, context);
    processor.configure(frameWidth, frameHeight, 0);
    const auto handle = [](std::vector<std::uint8_t>& frame) {
        return reinterpret_cast<std::uint64_t>(frame.data());
    };
    // A display opens its two surfaces, and makes its staging copies with the first, once and
    // not at every frame: that stays out of the timed frames.
    for (auto* frame : {&frames.previous, &frames.current}) {
        os::d3d11::shareHostSurface(handle(*frame), frame->data(), frameWidth, frameHeight,
                                    frameWidth * 4);
        processor.compare(handle(*frame), false);
    }
    // Each timed frame is the other one of the pair than the frame before it.
    bool odd = true;
    for (auto _ : state) {
        odd = !odd;
        benchmark::DoNotOptimize(
            processor.compare(handle(odd ? frames.current : frames.previous), false));
        benchmark::DoNotOptimize(processor.changedTiles().size());
    }
    for (auto* frame : {&frames.previous, &frames.current})
        os::d3d11::withdrawHostSurface(handle(*frame));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frameBytes * 2));
}

void memcmpFrames(benchmark::State& state, std::uint32_t changeEvery) {
    FramePair frames(changeEvery);
    const std::size_t row = std::size_t{frameWidth} * 4;
    for (auto _ : state) {
        int differing = 0;
        for (std::uint32_t y = 0; y < frameHeight; ++y)
            differing += std::memcmp(frames.previous.data() + y * row,
                                     frames.current.data() + y * row, row) != 0;
        benchmark::DoNotOptimize(differing);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frameBytes * 2));
}

void diffOneTileOurs(benchmark::State& state) {
    differencing(state, 0);
}
void diffOneTileReference(benchmark::State& state) {
    memcmpFrames(state, 0);
}
void diffHalfTilesOurs(benchmark::State& state) {
    differencing(state, 2);
}
void diffHalfTilesReference(benchmark::State& state) {
    memcmpFrames(state, 2);
}

BENCHMARK(diffOneTileOurs)->Name("diff_one_tile/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(diffOneTileReference)->Name("diff_one_tile/reference")->Unit(benchmark::kMillisecond);
BENCHMARK(diffHalfTilesOurs)->Name("diff_half_tiles/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(diffHalfTilesReference)->Name("diff_half_tiles/reference")->Unit(benchmark::kMillisecond);

// Takes every operation and is always empty: the update engine's side costs nothing here.
class DroppingSink : public sys::FifoWriter<dez::update::_UpdateOp> {
public:
    bool setAccess(const sys::SecurityIdentifier&, bool, std::uint32_t) override { return true; }
    void Add(const dez::update::_UpdateOp& op) override { benchmark::DoNotOptimize(&op); }
    sys::IWaitable& getEmptyWaitable() override { return flag_; }
    sys::IWaitable& getNotFullWaitable() override { return flag_; }
    sys::FifoInfo getInfo() const override { return {}; }
    bool isEmpty() const override { return true; }
    bool isFull() const override { return false; }

private:
    sys::Flag flag_{true, true};
};

class OffStore : public sys::option::DataStore {
public:
    DataStore* child(const std::string&, bool) override { return nullptr; }
    void reload() override {}
    void valueNames(std::vector<std::string>&) override {}
    void childNames(std::vector<std::string>&) override {}
    Value get(const std::string& name, sys::option::Scope) override {
        return name == "ZeroCopy" ? Value{sys::option::MachineStore, "no"} : Value{};
    }
    void set(const std::string&, const std::string&, sys::option::Origin,
             sys::option::Scope) override {}
    void remove(const std::string&) override {}
};

void painterFullFrameOurs(benchmark::State& state) {
    std::vector<std::uint8_t> buffers[2] = {std::vector<std::uint8_t>(frameBytes, 1),
                                            std::vector<std::uint8_t>(frameBytes, 2)};
    OffStore store;
    DroppingSink sink;
    auto canvas = std::make_shared<posixvxm::test::SinkCanvas>(sink);
    posixvxm::SourceImplParts parts;
    parts.painterFactory = std::make_unique<posixvxm::PainterFactory>();
    parts.store = &store;
    parts.canvasFactory = [canvas](const sys::Identity&) { return canvas; };
    posixvxm::SourceImpl logic(std::move(parts));
    for (int i = 0; i < 2; ++i)
        logic.addSurface(reinterpret_cast<posixvxm::SurfaceAddress>(buffers[i].data()), i,
                         frameWidth, frameHeight, frameWidth * 4, true);
    logic.setMode({frameWidth, frameHeight, 32, 60});
    const posixvxm::DirtyRects whole = {{0, 0, frameWidth, frameHeight}};
    int index = 0;
    for (auto _ : state) {
        logic.presentDirtyRects(index, whole);
        logic.painter()->resume(0, 0, 0);
        logic.processFrame();
        index = 1 - index;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frameBytes));
}

void painterFullFrameReference(benchmark::State& state) {
    std::vector<std::uint8_t> from(frameBytes, 1);
    std::vector<std::uint8_t> to(frameBytes, 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), frameBytes);
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frameBytes));
}

BENCHMARK(painterFullFrameOurs)->Name("painter_full_frame/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(painterFullFrameReference)
    ->Name("painter_full_frame/reference")
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vx::tk
