// The frame's whole road: the synthetic desktop presented through the core's entry to simulated
// adapters in this process (two displays each, one at 3840x2160), encoded, sent and decoded, as
// fast as the core takes frames, and paced at 60 frames per second as a desktop presents them. Per
// case: frames per second per display, the core's processor time per frame (the process's while the
// frames go, less the host's painting and the adapters' decoding, each counted in its thread's
// processor time), its share of this machine at 60 frames per second, bytes per frame on the wire,
// and beside them the bytes LZ4 makes of the same changed pixels (24 bits, the changed 64-pixel
// tiles of each rectangle), and the PSNR of the last frame each display shows; and the latency of
// the frames displayed, median and 99th percentile, from the present to the core's handing the host
// the transfer with the frame's last bytes (the core's part) and to the frame being shown. The
// timed frames follow a warm-up past the core's start, whose worst latencies are reported apart
// (warmup_handed_ms_max, warmup_shown_ms_max). Goals:
// 3840x2160 at 60 fps under a quarter of the machine, fewer bytes than LZ4 at 40 dB or more, and
// the core's part of the latency under one frame slot (16.7 ms) at the median and under two at the
// 99th percentile.
#include "core/entry/Muxcore.h"
#include "os/ProcessUsage.h"
#include "tools/nazosim/AdapterDescription.h"
#include "tools/nazosim/demo/InProcessAdapters.h"
#include "tools/vxhost/Host.h"
#include "tools/vxhost/HostMonitors.h"
#include "tools/vxhost/Percentile.h"
#include "tools/vxhost/StreamDisplay.h"

#include <benchmark/benchmark.h>
#include <lz4.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace vx::bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int Tile = 64;

// An adapter shows a monitor beyond the standard clock (3840 x 2160 at 60 Hz) only when that
// monitor is its only one; with two, both stay at the standard clock.
int monitorsPerAdapter(int width, int height) {
    return std::int64_t{width} * height > 2560 * 1600 ? 1 : 2;
}

nazosim::AdapterDescription descriptionFor(int width, int height) {
    nazosim::AdapterDescription description = nazosim::demoAdapterDescription(width, height);
    if (monitorsPerAdapter(width, height) == 1) {
        description.outputs[1].presence = 0;
        description.outputs[1].edid.clear();
    }
    return description;
}

// The core with its adapters plugged in and a display stream per announced display.
class Road {
public:
    Road(int width, int height, int adapters)
        : core_(muxcoreInitialize, muxcoreUnload), host_(core_),
          supply_(descriptionFor(width, height)) {
        host::HostMonitors::instance().clear();
        if (host_.initialize() != 0)
            return;
        initialised_ = true;
        std::vector<void*> devices;
        for (int i = 0; i < adapters; ++i) {
            std::string error;
            host::AdapterPort* port = supply_.plug(i, error);
            if (port == nullptr)
                return;
            ports_.push_back(port);
            host_.entry().ddiUsbDeviceArrived(port->device().hostDevice());
        }
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        const std::size_t wanted =
            static_cast<std::size_t>(adapters) * monitorsPerAdapter(width, height);
        while (host::HostMonitors::instance().liveArrivals().size() < wanted &&
               Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::uint8_t slot = 0;
        for (const host::MonitorArrival& arrival : host::HostMonitors::instance().liveArrivals()) {
            const std::vector<_MUXCOREDDI_MODE> modes = host_.modes(arrival.target);
            _MUXCOREDDI_MODE mode{static_cast<std::uint32_t>(width),
                                  static_cast<std::uint32_t>(height), 60};
            const bool offered = std::any_of(modes.begin(), modes.end(), [&](const auto& m) {
                return m.width == mode.width && m.height == mode.height;
            });
            if (!offered)
                continue;
            displays_.push_back(
                std::make_unique<host::StreamDisplay>(host_.entry(), arrival.target, slot++, mode));
        }
    }

    ~Road() {
        for (const auto& display : displays_)
            display->release();
        for (host::AdapterPort* port : ports_)
            host_.entry().ddiUsbDeviceRemoved(port->device().hostDevice());
        for (std::size_t i = 0; i < ports_.size(); ++i)
            supply_.unplug(static_cast<int>(i));
        if (initialised_)
            host_.unload();
    }

    std::vector<std::unique_ptr<host::StreamDisplay>>& displays() { return displays_; }
    nazosim::InProcessAdapters& supply() { return supply_; }
    std::uint64_t wireBytes() const {
        std::uint64_t bytes = 0;
        for (host::AdapterPort* port : ports_)
            bytes += port->wireBytes();
        return bytes;
    }

private:
    host::CoreLibrary core_;
    host::Host host_;
    nazosim::InProcessAdapters supply_;
    bool initialised_ = false;
    std::vector<host::AdapterPort*> ports_;
    std::vector<std::unique_ptr<host::StreamDisplay>> displays_;
};

// The LZ4 bytes of the frame's changed tiles, rectangle by rectangle, from the frame's pixels as
// the desktop paints them into `surface` (the desktop's size, 32 bits a pixel).
std::uint64_t lz4Bytes(const host::SyntheticDesktop& desktop, std::uint64_t frame,
                       std::vector<std::uint8_t>& surface, std::vector<std::uint8_t>& scratch) {
    std::uint64_t total = 0;
    std::vector<char> compressed;
    const std::ptrdiff_t pitch = static_cast<std::ptrdiff_t>(desktop.width()) * 4;
    surface.resize(static_cast<std::size_t>(pitch) * desktop.height());
    for (const host::DesktopRect& changed : desktop.damage(frame)) {
        const host::DesktopRect rect{
            changed.left / Tile * Tile, changed.top / Tile * Tile,
            std::min(desktop.width(), (changed.right + Tile - 1) / Tile * Tile),
            std::min(desktop.height(), (changed.bottom + Tile - 1) / Tile * Tile)};
        desktop.paint(frame, {rect}, surface.data(), pitch);
        scratch.resize(static_cast<std::size_t>(rect.width()) * rect.height() * 3);
        std::size_t at = 0;
        for (int y = rect.top; y < rect.bottom; ++y) {
            const std::uint8_t* row = surface.data() + y * pitch;
            for (int x = rect.left; x < rect.right; ++x) {
                const std::uint8_t* bgr = row + static_cast<std::ptrdiff_t>(x) * 4;
                scratch[at++] = bgr[0];
                scratch[at++] = bgr[1];
                scratch[at++] = bgr[2];
            }
        }
        compressed.resize(
            static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(scratch.size()))));
        total += static_cast<std::uint64_t>(LZ4_compress_default(
            reinterpret_cast<const char*>(scratch.data()), compressed.data(),
            static_cast<int>(scratch.size()), static_cast<int>(compressed.size())));
    }
    return total;
}

// The latencies in milliseconds of the frames shown: from each frame's present to the core's
// handing over its last bytes, and to its display.
struct Latencies {
    std::vector<double> handed;
    std::vector<double> shown;

    void add(const std::map<std::pair<std::uint8_t, std::uint32_t>, Clock::time_point>& presented,
             const std::vector<host::ShownMark>& marks) {
        for (const host::ShownMark& mark : marks) {
            const auto found = presented.find({mark.mark.slot, mark.mark.frame});
            if (found == presented.end())
                continue;
            const auto ms = [&](Clock::time_point to) {
                return std::chrono::duration<double, std::milli>(to - found->second).count();
            };
            shown.push_back(ms(mark.at));
            if (mark.handed)
                handed.push_back(ms(*mark.handed));
        }
    }
};

// Whether every display shows `frame` (its frame mark) by the deadline; the marks taken on the
// way are added to `marks`.
bool frameShown(Road& road, std::uint64_t frame, Clock::time_point deadline,
                std::vector<host::ShownMark>& marks) {
    std::set<std::uint8_t> waiting;
    for (const auto& display : road.displays())
        waiting.insert(display->slot());
    while (!waiting.empty() && Clock::now() < deadline) {
        for (const host::ShownMark& shown : road.supply().takeShown()) {
            if (shown.mark.frame == (frame & 0xFFFFFF))
                waiting.erase(shown.mark.slot);
            marks.push_back(shown);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return waiting.empty();
}

// Frames presented before the timed ones, at the case's pace. After the first frame the core
// codes the whole picture once more over its first few frames (their frames were twice the bytes
// and their latencies up to four times the median, through the 8th frame at 3840x2160); half a
// second at 60 frames per second is well past that, so that the timed frames are the steady road.
// Their worst latency is reported on its own.
constexpr std::uint64_t WarmUpFrames = 30;

void road(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const int adapters = static_cast<int>(state.range(2));
    // Frames per second presented to every display; 0: as fast as the core takes them.
    const int pace = static_cast<int>(state.range(3));
    Road road(width, height, adapters);
    if (road.displays().empty()) {
        state.SkipWithError("the core announced no display of that size");
        return;
    }
    // The first frame sets the mode and codes the whole picture, a cost paid once: it is
    // measured when every display shows it.
    std::uint64_t frame = 0;
    for (const auto& display : road.displays())
        display->present(frame);
    std::vector<host::ShownMark> startMarks;
    if (!frameShown(road, frame, Clock::now() + std::chrono::seconds(30), startMarks)) {
        state.SkipWithError("the first frame was not shown on every display");
        return;
    }
    std::map<std::pair<std::uint8_t, std::uint32_t>, Clock::time_point> warmUpAt;
    auto warmUpTick = Clock::now();
    while (frame < WarmUpFrames) {
        if (pace > 0) {
            warmUpTick += std::chrono::nanoseconds(1000000000LL / pace);
            std::this_thread::sleep_until(warmUpTick);
        }
        ++frame;
        for (const auto& display : road.displays()) {
            const host::PresentResult result = display->present(frame);
            if (result.presented)
                warmUpAt[{display->slot(), static_cast<std::uint32_t>(frame & 0xFFFFFF)}] =
                    result.presentedAt;
        }
    }
    if (!frameShown(road, frame, Clock::now() + std::chrono::seconds(30), startMarks)) {
        state.SkipWithError("the last frame of the warm-up was not shown on every display");
        return;
    }
    Latencies warmUp;
    warmUp.add(warmUpAt, startMarks);

    const std::uint64_t wireBefore = road.wireBytes();
    const std::uint64_t firstTimed = frame + 1;
    const os::ProcessTimes cpuBefore = os::currentProcessTimes();
    const std::chrono::nanoseconds decodeBefore = road.supply().ownWork();
    std::chrono::nanoseconds hostWork{0};
    std::uint64_t presented = 0;
    std::map<std::pair<std::uint8_t, std::uint32_t>, Clock::time_point> presentedAt;
    auto nextTick = Clock::now();
    for (auto _ : state) {
        if (pace > 0) {
            nextTick += std::chrono::nanoseconds(1000000000LL / pace);
            std::this_thread::sleep_until(nextTick);
        }
        ++frame;
        for (const auto& display : road.displays()) {
            const host::PresentResult result = display->present(frame);
            hostWork += result.painting;
            presented += result.presented ? 1 : 0;
            if (result.presented)
                presentedAt[{display->slot(), static_cast<std::uint32_t>(frame & 0xFFFFFF)}] =
                    result.presentedAt;
        }
    }
    const os::ProcessTimes cpuAfter = os::currentProcessTimes();
    const std::chrono::nanoseconds decode = road.supply().ownWork() - decodeBefore;

    // The LZ4 reference of the same frames, after the timed ones: made between them, with the
    // timer paused, it gave the road its own time to drain after every frame, and the rate
    // counted the host's painting alone.
    std::uint64_t lz4 = 0;
    std::vector<std::uint8_t> surface;
    std::vector<std::uint8_t> scratch;
    for (std::uint64_t reference = firstTimed; reference <= frame; ++reference)
        lz4 += lz4Bytes(road.displays().front()->desktop(), reference, surface, scratch) *
               road.displays().size();

    Latencies latencies;
    latencies.add(presentedAt, road.supply().takeShown());

    // The last frame on every display, and its quality.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    double worstPsnr = 99;
    for (const auto& display : road.displays()) {
        host::ShownPicture shown;
        const host::ShownPicture wanted = [&] {
            host::ShownPicture picture{display->desktop().width(), display->desktop().height(), {}};
            for (int y = 0; y < picture.height; ++y)
                for (int x = 0; x < picture.width; ++x) {
                    std::uint8_t bgr[3];
                    display->desktop().pixel(frame, x, y, bgr);
                    picture.rgb.insert(picture.rgb.end(), {bgr[2], bgr[1], bgr[0]});
                }
            return picture;
        }();
        double psnr = 0;
        while (Clock::now() < deadline) {
            if (road.supply().picture(display->slot(), shown) &&
                (psnr = host::peakSignalToNoise(wanted, shown)) >= 30)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        worstPsnr = std::min(worstPsnr, psnr);
    }
    latencies.add(presentedAt, road.supply().takeShown());

    const double frames = static_cast<double>(std::max<std::uint64_t>(presented, 1));
    const double processor =
        std::chrono::duration<double>(os::processorTimeBetween(cpuBefore, cpuAfter)).count();
    const double core = processor - std::chrono::duration<double>(hostWork + decode).count();
    state.counters["fps_per_display"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["core_ms_per_frame"] = core * 1e3 / frames;
    state.counters["machine_share_at_60fps"] =
        core / frames * 60 * static_cast<double>(road.displays().size()) / os::processorCount();
    state.counters["wire_bytes_per_frame"] =
        static_cast<double>(road.wireBytes() - wireBefore) / frames;
    state.counters["lz4_bytes_per_frame"] = static_cast<double>(lz4) / frames;
    state.counters["psnr_db"] = worstPsnr;
    state.counters["handed_ms_median"] = host::percentile(latencies.handed, 0.5);
    state.counters["handed_ms_p99"] = host::percentile(latencies.handed, 0.99);
    state.counters["shown_ms_median"] = host::percentile(latencies.shown, 0.5);
    state.counters["shown_ms_p99"] = host::percentile(latencies.shown, 0.99);
    state.counters["warmup_handed_ms_max"] = host::percentile(warmUp.handed, 1);
    state.counters["warmup_shown_ms_max"] = host::percentile(warmUp.shown, 1);
}

BENCHMARK(road)
    ->ArgNames({"width", "height", "adapters", "fps"})
    ->Args({1920, 1080, 1, 0})
    ->Args({1920, 1080, 2, 0})
    ->Args({3840, 2160, 1, 0})
    ->Args({3840, 2160, 2, 0})
    ->Args({1920, 1080, 1, 60})
    ->Args({1920, 1080, 2, 60})
    ->Args({3840, 2160, 1, 60})
    ->Args({3840, 2160, 2, 60})
    ->MinTime(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vx::bench
