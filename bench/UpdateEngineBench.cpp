// The update engine's own cost per frame at 3840x2160: the painter's records of one frame
// applied (damage rectangles, synchronisation answer, end of frame, present), the render handed
// to a viewer that answers at once. Each case is paired with one copy of the whole frame through
// a surface, what a viewer spends at the least on a full frame. "slot_percent" is the share of a
// 16.7 ms frame slot that the engine takes; the goal is under 2 for 256 rectangles.
#include "core/dez/update/UpdateEngineLogic.h"
#include "core/pixel/surface/SurfaceFactory.h"
#include "core/sys/time/StopWatchClock.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx::dez::update {
namespace {

constexpr std::int32_t frameWidth = 3840;
constexpr std::int32_t frameHeight = 2160;

class AnsweringViewer : public ICanvasViewer {
public:
    bool setPlacement(const CanvasPlacement&) override { return true; }
    bool addSurface(std::uint8_t, const sys::Surface*) override { return true; }
    bool removeSurface(std::uint8_t) override { return true; }
    bool setCanvasState(const sys::CompositionMap&) override { return true; }
    bool render(std::uint32_t, const sys::DamageMap& damage, const FrameInfo&) override {
        benchmark::DoNotOptimize(&damage);
        return true;
    }
    bool signalIdle() override { return true; }
    bool deliverMessage(const CanvasMessage&) override { return true; }
};

void engineFrame(benchmark::State& state, std::int32_t rectangles) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(frameWidth) * frameHeight);
    UpdateEngineLogic logic(nullptr, sys::StopWatchClock::instance());
    AnsweringViewer viewer;
    logic.resetClock();
    logic.applyUpdateOp(updateOps::reset(8, 0));
    logic.applyUpdateOp(updateOps::defineSurface(0, frameWidth, frameHeight, "NM32", pixels.data(),
                                                 frameWidth * 4));
    logic.applyUpdateOp(updateOps::placeSurface(
        0, {0, 0, frameWidth, frameHeight}, {0, 0, frameWidth, frameHeight}, 0, noColourKey, 0));
    logic.addViewer(&viewer, {0, 0, frameWidth, frameHeight, 0, 0, frameWidth, frameHeight, 0});
    // Rectangles of 64 x 32 spread over the frame in a grid.
    std::vector<_UpdateOp> frame;
    const std::int32_t columns = 16;
    for (std::int32_t i = 0; i < rectangles; ++i)
        frame.push_back(updateOps::damage(
            0, {(i % columns) * (frameWidth / columns), (i / columns) * 128, 64, 32}));
    frame.push_back(updateOps::mark(UpdateOpKind::SyncAnswer));
    frame.push_back(updateOps::mark(UpdateOpKind::EndOfFrame));
    frame.push_back(updateOps::mark(UpdateOpKind::Present));
    const canvasViewer::Event done{&viewer, canvasViewer::Event::FrameDone, 0, 0};
    for (auto _ : state) {
        logic.promotePendingUpdate();
        for (const _UpdateOp& op : frame)
            logic.applyUpdateOp(op);
        logic.render();
        logic.handleViewerEvent(&viewer, done);
    }
    logic.removeViewer(&viewer);
    state.counters["slot_percent"] = benchmark::Counter(
        16.7e-3 / 100, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void frameCopy(benchmark::State& state) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(frameWidth) * frameHeight, 7);
    std::vector<std::uint32_t> out(pixels.size());
    const std::unique_ptr<sys::Surface> surface =
        sys::createSurface(reinterpret_cast<const std::uint8_t*>(pixels.data()), frameWidth * 4,
                           frameWidth, frameHeight, "NM32", sys::geometry::Transform::identity());
    for (auto _ : state) {
        surface->readXrgb({0, 0, frameWidth, frameHeight}, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}

[[maybe_unused]] const bool registered = [] {
    for (const int rectangles : {1, 16, 256}) {
        const std::string name = "EngineFrame" + std::to_string(rectangles);
        benchmark::RegisterBenchmark(
            (name + "/ours").c_str(),
            [rectangles](benchmark::State& state) { engineFrame(state, rectangles); });
        benchmark::RegisterBenchmark((name + "/reference").c_str(), frameCopy);
    }
    return true;
}();

} // namespace
} // namespace vx::dez::update
