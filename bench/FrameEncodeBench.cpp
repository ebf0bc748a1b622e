// Full-frame encode time at 1920 x 1080 and 3840 x 2160, for desktop, video-like and noise
// content. "coder-only": the task-pool encoder over the RGB tile coder at quality 128 on 1, 2, 4
// and 8 threads, beside libjpeg-turbo compressing the same frame cut into as many strips, one per
// thread; each run reports milliseconds per frame and its speed-up over one thread of the same
// side. "product": a head as the product sets it up (the simulator's default family, its default
// "NumBoosters", quality 255), the whole frame through the renderer, the tile-group encoders and
// the block writer, as the device window drives a frame.
#include "core/device/device/encoding/HeadEncoderAssembly.h"
#include "core/encoder/blocks/DefaultBlockWriterFactory.h"
#include "core/encoder/blocks/IBufferSinkWriter.h"
#include "core/encoder/coders/RgbTileCoder.h"
#include "core/encoder/parallel/PplTGE.h"
#include "core/encoder/profile/Profile.h"
#include "core/encoder/profile/TsTableSelector.h"
#include "core/encoder/tests/TileContent.h"
#include "core/encoder/threaded/ExternalEncoder.h"
#include "core/encoder/tiles/TileEncoderFactory.h"
#include "core/pixel/surface/SurfaceFactory.h"
#include "os/TaskPool.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vx::nazo::vx3::encoder;
using vx::nazo::vx3::encoder::test::Content;

// Lends one buffer per channel and counts what is committed, as a transport writer would take it.
class CountingSinkWriter final : public IBufferSinkWriter {
public:
    // The low four bits of the channel pick the room, so channel 16 shares room 0. A room grows
    // but never shrinks, which ends allocation once the largest request has been seen. A later
    // acquire for the same room hands out the same memory, or moves it when it grows, so an
    // earlier buffer must be finished with by then.
    SinkBuffer acquire(std::uint64_t size, std::uint32_t, std::uint32_t channel) override {
        std::vector<std::uint8_t>& room = rooms_[channel & 15];
        if (room.size() < size)
            room.resize(size);
        return {room.data(), size};
    }
    // The count follows the size in the buffer handed back, not the size that was asked for in
    // acquire.
    void commit(const SinkBuffer& buffer, std::uint32_t) override { bytes += buffer.size; }
    std::int32_t endTransaction() override { return 0; }
    std::int32_t flush() override { return 0; }
    std::int32_t asyncFlush(const FlushToken&) override { return 0; }
    vx::sys::EventTemplate<vx::sys::AsyncFlushEvent>::Source& asyncFlushSource() override {
        return source_;
    }

    std::uint64_t bytes = 0;

private:
    std::vector<std::uint8_t> rooms_[16];
    vx::sys::EventTemplate<vx::sys::AsyncFlushEvent>::Source source_;
};

// Pins the number of boosters to the benchmark's thread count; update and reload do nothing, so it
// cannot change during a run.
struct FixedBoosters final : IEncoderConfiguration {
    explicit FixedBoosters(int n) : boosters(n) {}
    void update() override {}
    void reload() override {}
    bool performanceBoost() const override { return true; }
    std::int32_t numBoosters() const override { return boosters; }
    int boosters;
};

// Frames are made once and shared by all runs. The key is the width and the content name without
// the height, so each width must go with a single height, as 1920 and 3840 do here. Map entries do
// not move when others are added, so returned references stay valid.
const std::vector<std::uint8_t>& frameOf(Content content, int width, int height) {
    static std::map<std::string, std::vector<std::uint8_t>> frames;
    auto& frame = frames[std::to_string(width) + test::nameOf(content)];
    if (frame.empty())
        frame = test::makeFrame(content, width, height, 2026);
    return frame;
}

// Seconds per frame of the one-thread run of each case and side, for the speed-up.
std::map<std::string, double>& oneThreadSeconds() {
    static std::map<std::string, double> seconds;
    return seconds;
}

// Adds the time per frame and the speed-up over the one-thread run stored under the same key. That
// run must come first, which the registration order sees to; if it was filtered out, no speed-up
// is shown. With 40 ms stored for one thread, a four-thread run at 10 ms reports 4. The one-thread
// run stores its own time before the lookup and so reports 1.
void report(benchmark::State& state, const std::string& key, int threads, double seconds) {
    const double perFrame = seconds / static_cast<double>(state.iterations());
    if (threads == 1)
        oneThreadSeconds()[key] = perFrame;
    state.counters["ms/frame"] = perFrame * 1000;
    const auto one = oneThreadSeconds().find(key);
    if (one != oneThreadSeconds().end() && perFrame > 0)
        state.counters["speed-up"] = one->second / perFrame;
}

// Codes the whole frame as a single tile group, without renderer or planning. Profile, table
// selector and tile factory are set up first, and the clock starts when all of it is ready.
void encodeFrames(benchmark::State& state, Content content, int width, int height, int threads,
                  const std::string& key) {
    const std::shared_ptr<Profile> profile = createAllQualitiesProfile();
    // The quality is selected before the selector is built from the profile and before the tile
    // coder is created.
    profile->select(128);
    const auto selector = std::make_shared<TsTableSelector>(*profile, 8);
    CountingSinkWriter writer;
    const DefaultBlockWriterFactory blocks(writer, false, false, nullptr);
    const TileEncoderFactory tiles(blocks, 0, profile, selector, writer);
    // The frame's quality gets its table slot, as the block writer's commit would give it.
    selector->select({128}, *blocks.createPlainSink());
    // Drops whatever the set-up has committed, so bytes/frame covers the timed loop alone.
    writer.bytes = 0;
    PplTGE encoder(std::make_unique<RgbTileCoder>(
                       profile, tiles.create(0, 0), RgbKernelChooser(chooseRgbTransform),
                       vx::nazo::vx3::encoderstats::createStatsGatherer()),
                   tiles, std::make_shared<FixedBoosters>(threads));
    // The surface is created over the cached frame with a stride of 4 bytes a pixel, and the group
    // below holds a plain pointer to it. Frame and surface must therefore live until the loop is
    // done.
    const std::vector<std::uint8_t>& frame = frameOf(content, width, height);
    const auto surface =
        vx::sys::createSurface(frame.data(), 4 * width, width, height, vx::sys::FourCC("XRGB"),
                               vx::sys::geometry::Transform::identity());
    TileGroup group;
    // The height is rounded up to whole 16-line tiles: 1080 becomes 1088, so the last tile row
    // reaches 8 lines past the picture, while 2160 is already a multiple.
    group.rect = {0, 0, width, (height + 15) / 16 * 16};
    group.sources.push_back({surface.get(), {group.rect}, surface->transform()});
    const std::vector<TileGroup> groups{group};
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        encoder.encode(groups, {64, 16});
    // The elapsed time is measured by hand because report needs seconds as a number, to store and
    // to divide. It is wall-clock time and so includes waiting for the other threads.
    report(state, key + "/ours", threads,
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.counters["bytes/frame"] =
        static_cast<double>(writer.bytes) / static_cast<double>(state.iterations());
}

// Drives a complete head through one fully damaged frame per iteration. Transform, source layout,
// configuration and source are given to the renderer once, before the stream strategy starts; the
// loop then repeats just the per-frame calls.
void encodeProductFrames(benchmark::State& state, Content content, int width, int height) {
    CountingSinkWriter writer;
    const NullExternalEncoderFactory externals;
    // Three pages, as the product lays a head's memory out, each large enough for the frame.
    const auto pageBytes = static_cast<std::uint32_t>(4 * width * height + (1 << 20));
    // The page size is the raw frame plus 1 MiB: for 1920 x 1080 that is 8294400 + 1048576 =
    // 9342976 bytes.
    vx::nazo::vx3::device::HeadEncoderSetup setup =
        vx::nazo::vx3::device::createKorrenHeadEncoderSetup(
            writer, nullptr, 4, vx::nazo::PageLayoutParameters(3, pageBytes, 4096, 16384),
            externals);
    const std::vector<std::uint8_t>& frame = frameOf(content, width, height);
    const auto surface =
        vx::sys::createSurface(frame.data(), 4 * width, width, height, vx::sys::FourCC("XRGB"),
                               vx::sys::geometry::Transform::identity());
    // The renderer belongs to setup, so this reference is valid only as long as setup is.
    TGRenderer& renderer = *setup.tileRenderer;
    const vx::sys::geometry::RectL whole{0, 0, width, height};
    renderer.setTransform(whole, whole, 0);
    SourceLayout layout;
    layout.map.reset(whole, 0);
    layout.size = {width, height};
    renderer.setSourceLayout(layout);
    renderer.configure(whole, {width, height}, {});
    renderer.setSource(0, surface.get());
    setup.videoStreamStrategy->start();
    vx::sys::DamageMap damage;
    // One map that marks the whole frame as damaged is built outside the loop and added again for
    // each frame, so no iteration finds an unchanged picture.
    damage.reset(whole, {vx::sys::DamageCell::Damaged, 0, 0});
    std::uint32_t id = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // The order matters: the damage must be added before the planned qualities are read, and
        // beginFrame needs those qualities before render codes the tiles. This planning is part of
        // the measured time.
        renderer.addDamage(damage, 255, 255);
        std::vector<std::uint8_t> qualities;
        for (const auto& [quality, area] : renderer.plannedQualityAreas())
            qualities.push_back(quality);
        // The id is raised before use, so the first frame is number 1, and endFrame closes the
        // frame with the same id.
        setup.videoStreamStrategy->beginFrame(
            ++id, {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)},
            qualities, true);
        renderer.render();
        setup.videoStreamStrategy->endFrame(id, false);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["ms/frame"] = seconds * 1000 / static_cast<double>(state.iterations());
    state.counters["bytes/frame"] =
        static_cast<double>(writer.bytes) / static_cast<double>(state.iterations());
}

// Cuts the frame into one horizontal strip per thread and compresses each as a JPEG of its own.
// Compressors and outputs are made before the clock starts, so the loop times compression and the
// pool's hand-over.
void compressJpegStrips(benchmark::State& state, Content content, int width, int height,
                        int threads, const std::string& key) {
    const std::vector<std::uint8_t>& frame = frameOf(content, width, height);
    const auto pool = vx::os::createTaskPool(threads);
    // Strips of whole 16-line rows, one per thread, each with its own compressor and output.
    const int rows = (height + 15) / 16;
    // A compressor handle must not be used by two threads at once, so each strip has its own. Each
    // output is sized for the whole frame, which is enough for any strip, because TJFLAG_NOREALLOC
    // rules out growing it.
    std::vector<tjhandle> handles(static_cast<std::size_t>(threads));
    std::vector<std::vector<unsigned char>> outputs(static_cast<std::size_t>(threads));
    for (int i = 0; i < threads; ++i) {
        handles[i] = tjInitCompress();
        outputs[i].resize(tjBufSize(width, height, TJSAMP_444));
    }
    std::vector<unsigned long> sizes(static_cast<std::size_t>(threads));
    bool failed = false;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        pool->parallelFor(static_cast<std::size_t>(threads), 1, [&](std::size_t i, std::size_t) {
            const int first = rows * static_cast<int>(i) / threads * 16;
            const int last = std::min(height, rows * static_cast<int>(i + 1) / threads * 16);
            unsigned char* out = outputs[i].data();
            unsigned long size = static_cast<unsigned long>(outputs[i].size());
            // With more threads than rows some strips are empty; they are skipped and their size
            // stays 0.
            if (last <= first)
                return;
            if (tjCompress2(handles[i], frame.data() + static_cast<std::size_t>(first) * 4 * width,
                            width, 4 * width, last - first, TJPF_BGRX, &out, &size, TJSAMP_444, 75,
                            TJFLAG_NOREALLOC | TJFLAG_FASTDCT) != 0)
                failed = true;
            // Each task writes its own element, so the sizes need no lock.
            sizes[i] = size;
        });
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The handles are released before the failure check, so the early return leaks none.
    for (tjhandle handle : handles)
        tjDestroy(handle);
    if (failed) {
        state.SkipWithError("tjCompress2 failed");
        return;
    }
    report(state, key + "/reference", threads, seconds);
    // The sizes are those of the last iteration. The same frame is compressed every time, so their
    // sum is already the bytes of one frame and is not divided by the iterations.
    double bytes = 0;
    for (unsigned long size : sizes)
        bytes += static_cast<double>(size);
    state.counters["bytes/frame"] = bytes;
}

const bool registered = [] {
    // The labels in the benchmark names differ from the enumerators: Content::Noise runs as
    // "video" and Content::Random as "noise".
    const std::pair<Content, const char*> contents[] = {
        {Content::Text, "desktop"}, {Content::Noise, "video"}, {Content::Random, "noise"}};
    const std::pair<int, int> sizes[] = {{1920, 1080}, {3840, 2160}};
    for (const auto& [width, height] : sizes)
        for (const auto& [content, contentName] : contents) {
            const std::string side =
                std::to_string(width) + "x" + std::to_string(height) + "/" + contentName;
            // The lambdas run long after this initialiser has returned, and C++17 does not let
            // them capture structured bindings, so they capture these plain copies by value.
            const Content c = content;
            const int w = width, h = height;
            benchmark::RegisterBenchmark(
                ("frame/product/" + side + "/default-boosters/quality255").c_str(),
                [=](benchmark::State& s) { encodeProductFrames(s, c, w, h); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            // One thread comes first because report takes its time as the base for the speed-ups
            // that follow.
            for (const int threads : {1, 2, 4, 8}) {
                // The key leaves out the thread count, so all thread counts of a case look up the
                // same one-thread time; the "/ours" or "/reference" added later keeps the sides
                // apart.
                const std::string key = "frame/coder-only/" + side;
                const std::string name = key + "/" + std::to_string(threads) + "threads";
                // Real time is used because much of the work runs on pool threads, which the main
                // thread's CPU time would not show.
                benchmark::RegisterBenchmark(
                    (name + "/ours").c_str(),
                    [=](benchmark::State& s) { encodeFrames(s, c, w, h, threads, key); })
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
                benchmark::RegisterBenchmark(
                    (name + "/reference").c_str(),
                    [=](benchmark::State& s) { compressJpegStrips(s, c, w, h, threads, key); })
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
        }
    return true;
}();

} // namespace
