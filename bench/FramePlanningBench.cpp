// Frame planning of the tile-group renderer under the worst damage a 3840 x 2160 frame can bring:
// a checkerboard of 64 x 16 cells, its phase flipped every frame so that every region changes
// state. One frame is the device window's per-frame work short of coding: addDamage, the planned
// qualities, and render into encoders that code nothing (history, plan, tile groups and their
// sources). Each run reports milliseconds per frame and its share of the 16 ms frame slot.
#include "core/encoder/groups/TileGroupSink.h"
#include "core/encoder/profile/Profile.h"
#include "core/encoder/render/TGRendererForms.h"
#include "core/pixel/surface/SurfaceFactory.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace vx::nazo::vx3::encoder;
using vx::sys::DamageCell;
using vx::sys::DamageMap;

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
constexpr double kSlotMilliseconds = 16.0;

// Takes the frame's tile groups and codes nothing.
class CountingEncoder final : public TileGroupSink {
public:
    void setPacking(int) override {}
    void setSize(PixelSize) override {}
    void setFillRegions(const std::vector<FillRegion>&) override {}
    void setMode(int) override {}
    void encode(const std::vector<TileGroup>& regions) override { groups += regions.size(); }
    void selectChannel(int) override {}
    std::size_t groups = 0;
};

DamageMap checkerboard(int phase) {
    DamageMap map;
    map.reset({0, 0, kWidth, kHeight}, {});
    for (int y = 0; y < kHeight; y += 16)
        for (int x = 0; x < kWidth; x += 64)
            if (((x / 64 + y / 16 + phase) & 1) == 0)
                map.paint({x, y, 64, 16}, {DamageCell::Damaged, 0, 0});
    return map;
}

void BM_FramePlanningCheckerboard(benchmark::State& state) {
    const auto pages = static_cast<std::int32_t>(state.range(0));
    std::shared_ptr<Profile> profile = createAllQualitiesProfile();
    auto encoder = std::make_unique<CountingEncoder>();
    CountingEncoder* counted = encoder.get();
    std::unique_ptr<TGRenderer> renderer =
        createTGRenderer(profile, std::move(encoder), nullptr, pages,
                         std::make_unique<ForceHealingOnEmptyRender>(pages));
    std::vector<std::uint32_t> pixels(std::size_t{kWidth} * kHeight);
    const std::unique_ptr<vx::sys::Surface> source = vx::sys::createSurface(
        reinterpret_cast<const std::uint8_t*>(pixels.data()), 4 * kWidth, kWidth, kHeight,
        vx::sys::FourCC("XRGB"), vx::sys::geometry::Transform::identity());
    renderer->setTransform({0, 0, kWidth, kHeight}, {0, 0, kWidth, kHeight}, 0);
    SourceLayout layout;
    layout.map.reset({0, 0, kWidth, kHeight}, 0);
    layout.size = {kWidth, kHeight};
    renderer->setSourceLayout(layout);
    renderer->configure({0, 0, kWidth, kHeight}, {kWidth, kHeight}, {});
    renderer->setSource(0, source.get());
    const DamageMap damage[2] = {checkerboard(0), checkerboard(1)};

    int frame = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        renderer->addDamage(damage[frame & 1], 200, 100);
        benchmark::DoNotOptimize(renderer->plannedQualityAreas());
        renderer->render();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++frame;
    }
    const double perFrame = seconds / static_cast<double>(state.iterations()) * 1000;
    state.counters["ms/frame"] = perFrame;
    state.counters["slot share"] = perFrame / kSlotMilliseconds;
    state.counters["groups/frame"] =
        static_cast<double>(counted->groups) / static_cast<double>(state.iterations());
}

} // namespace

BENCHMARK(BM_FramePlanningCheckerboard)
    ->ArgName("pages")
    ->Arg(1)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond);
