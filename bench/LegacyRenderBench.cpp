// Each first-generation render mode on one 1920x1080 desktop frame change (a scrolled text
// window, a changed picture, a moved pointer), with the pixel cache on as the device facade
// keeps it: the bytes and time of the draw commands, beside LZ4 of the same changed rectangle's
// pixels, and the bytes the same mode sends for the change without the cache.

#include "core/legacy/device/NazoCapabilities.h"
#include "core/legacy/device/NazoDrawing.h"
#include "core/legacy/render/Planes.h"
#include "core/legacy/tests/decoder/CountingConn.h"

#include <benchmark/benchmark.h>
#include <lz4.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace vx::nazo;

constexpr int frameWidth = 1920;
constexpr int frameHeight = 1080;
// The changed rectangle that the facade would be handed.
constexpr int changeX = 200, changeY = 150, changeWidth = 1400, changeHeight = 760;
// The two planes must not overlap in device memory. The 16-bit plane takes 3840 * 1080 = 4147200
// bytes from 0 and ends below 0x800000; the 8-bit plane ends at 0x9FA400, below the videoRamEnd of
// 0x1000000 that drawChange sets.
constexpr std::uint32_t plane16Base = 0;
constexpr std::int32_t plane16Stride = 2 * frameWidth;
constexpr std::uint32_t plane8Base = 0x800000;
constexpr std::int32_t plane8Stride = frameWidth;

// One picture held as two planes of frameWidth values a row, so the same index addresses a pixel
// in both.
struct Desktop {
    std::vector<std::uint16_t> p16;
    std::vector<std::uint8_t> p8;
};

// Sets both planes from one colour so that they agree. Nothing checks the range: x and y must lie
// inside the frame.
void paint(Desktop& desktop, int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    const auto i = static_cast<std::size_t>(y) * frameWidth + x;
    desktop.p16[i] = plane16Of(r, g, b);
    desktop.p8[i] = plane8Of(r, g, b);
}

// A desktop with a text window scrolled by `scroll` lines, a picture of phase `phase` and the
// pointer at `pointer`.
Desktop makeDesktop(int scroll, double phase, int pointer) {
    Desktop d{std::vector<std::uint16_t>(frameWidth * frameHeight),
              std::vector<std::uint8_t>(frameWidth * frameHeight)};
    // The fixed seed gives every call the same ink, so the text before and after the change is the
    // same text, moved, and not new text.
    std::mt19937 glyphs(11);
    std::vector<std::uint8_t> ink(64 * 64);
    for (std::uint8_t& cell : ink)
        cell = glyphs() % 3 == 0;
    // Each pixel is painted in layers, and later ones win: background, text window, picture,
    // pointer.
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < frameWidth; ++x) {
            const auto shade = static_cast<std::uint8_t>(40 + y / 12);
            paint(d, x, y, shade, static_cast<std::uint8_t>(shade + 20), 120);
            if (x >= 220 && x < 1000 && y >= 170 && y < 890) {
                // Each scroll step moves the text up by one 16-line row: with scroll 3, the pixel
                // at y shows what stood at y + 48.
                const int line = y + scroll * 16;
                // The text sits in cells of 9 x 16 pixels, with the last 2 columns and 4 lines
                // left blank. An ink cell covers 3 x 2 pixels, and the 64 x 64 pattern repeats.
                const bool dark =
                    line % 16 < 12 && x % 9 < 7 &&
                    ink[static_cast<std::size_t>((line / 2) % 64) * 64 + (x / 3) % 64];
                paint(d, x, y, dark ? 20 : 245, dark ? 20 : 245, dark ? 30 : 240);
            }
            if (x >= 1050 && x < 1580 && y >= 200 && y < 880) {
                // The sine keeps red within 28 to 228 and the cosine green within 38 to 218. Blue
                // can pass 255 towards the lower right and wraps: (1579 + 879) / 8 = 307 is stored
                // as 51.
                paint(d, x, y, static_cast<std::uint8_t>(128 + 100 * std::sin(x / 41.0 + phase)),
                      static_cast<std::uint8_t>(128 + 90 * std::cos(y / 29.0 + phase)),
                      static_cast<std::uint8_t>((x + y) / 8));
            }
            // The pointer is a triangle 19 lines high that widens by one pixel a line up to 12.
            if (x >= pointer && x < pointer + 12 && y >= 500 && y < 500 + 19 &&
                x - pointer <= y - 500)
                paint(d, x, y, 255, 255, 255);
        }
    return d;
}

const Desktop& before() {
    static const Desktop desktop = makeDesktop(0, 0.0, 600);
    return desktop;
}

// Scroll, phase and pointer all differ from before(), and everything they touch lies within x 200
// to 1600 and y 150 to 910, the changed rectangle.
const Desktop& after() {
    static const Desktop desktop = makeDesktop(3, 0.7, 640);
    return desktop;
}

// The changed rectangle's pixels after the change, both planes (3 bytes a pixel).
std::vector<char> changedPixels() {
    const Desktop& to = after();
    std::vector<char> pixels;
    pixels.reserve(static_cast<std::size_t>(changeWidth) * changeHeight * 3);
    for (int y = changeY; y < changeY + changeHeight; ++y) {
        const auto row = static_cast<std::size_t>(y) * frameWidth + changeX;
        const auto* p16 = reinterpret_cast<const char*>(to.p16.data() + row);
        // The planes alternate row by row: 2800 bytes of 16-bit values, then 1400 bytes of 8-bit
        // ones. The row offset is added before the cast, so it counts pixels and not bytes.
        pixels.insert(pixels.end(), p16, p16 + 2 * changeWidth);
        const auto* p8 = reinterpret_cast<const char*>(to.p8.data() + row);
        pixels.insert(pixels.end(), p8, p8 + changeWidth);
    }
    return pixels;
}

// LZ4 returns 0 when it fails, for instance when the output is too small, so callers size the
// output with LZ4_compressBound.
std::size_t lz4Size(const std::vector<char>& pixels, std::vector<char>& output) {
    const int size =
        LZ4_compress_default(pixels.data(), output.data(), static_cast<int>(pixels.size()),
                             static_cast<int>(output.size()));
    return size > 0 ? static_cast<std::size_t>(size) : 0;
}

struct ModeCase {
    const char* name;
    std::uint32_t kind;
    std::int32_t flags;
};

void drawChange(benchmark::State& state, ModeCase mode) {
    test::CountingConn link("CountingConn", 512);
    NazoCapabilities capabilities;
    capabilities.videoRamEnd = 0x1000000;
    NazoDrawing drawing(link, capabilities);
    // Covers the whole 0x1000000 bytes of video memory set above, plus 4. drawing is given a bare
    // pointer to it, so the vector must keep its storage for as long as drawing is used.
    std::vector<std::uint8_t> cache((1u << 24) + 4, 0);
    drawing.setShadow(cache.data());
    drawing.setRenderMode(mode.kind, mode.flags);
    const Desktop& from = before();
    const Desktop& to = after();
    // The offset is in pixels, 150 * 1920 + 200 = 288200. It serves the 8-bit plane as it is and
    // is doubled for the byte address in the 16-bit plane.
    const auto offset = static_cast<std::size_t>(changeY) * frameWidth + changeX;
    const auto draw = [&](const Desktop& frame) {
        drawing.draw24Rows(plane16Base + static_cast<std::uint32_t>(2 * offset), plane16Stride,
                           plane8Base + static_cast<std::uint32_t>(offset), plane8Stride,
                           changeWidth, changeHeight, frame.p16.data() + offset, frameWidth,
                           frame.p8.data() + offset, frameWidth);
        drawing.flush(true, true);
    };
    // The first frame is drawn untimed, and the cache is saved as it stands after it; every
    // iteration starts from that state.
    draw(from);
    const std::vector<std::uint8_t> shown = cache;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        // Without restoring the cache, the second iteration would draw a picture that the cache
        // already holds and send next to nothing. The copy has the same size, so the pointer given
        // to setShadow still holds, and the pause keeps the copying out of the time.
        state.PauseTiming();
        cache = shown;
        link.bytes = 0;
        state.ResumeTiming();
        draw(to);
        bytes += link.bytes;
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["bytes/frame"] = static_cast<double>(bytes) / frames;
    // The same change drawn by the mode without a cache, which sends every pixel of it.
    test::CountingConn uncachedLink("CountingConn", 512);
    NazoDrawing uncached(uncachedLink, capabilities);
    uncached.setRenderMode(mode.kind, mode.flags);
    // Zeroed after the mode is set, so that the count covers just the draw and its flush.
    uncachedLink.bytes = 0;
    uncached.draw24Rows(plane16Base + static_cast<std::uint32_t>(2 * offset), plane16Stride,
                        plane8Base + static_cast<std::uint32_t>(offset), plane8Stride, changeWidth,
                        changeHeight, to.p16.data() + offset, frameWidth, to.p8.data() + offset,
                        frameWidth);
    uncached.flush(true, true);
    state.counters["uncached bytes/frame"] = static_cast<double>(uncachedLink.bytes);
    // Below 1: fewer bytes on the wire than LZ4 of the changed pixels.
    const std::vector<char> pixels = changedPixels();
    std::vector<char> output(
        static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(pixels.size()))));
    state.counters["bytes/lz4"] =
        static_cast<double>(bytes) / frames / static_cast<double>(lz4Size(pixels, output));
}

// LZ4 of the changed rectangle's pixels.
void compressChange(benchmark::State& state) {
    const std::vector<char> pixels = changedPixels();
    std::vector<char> output(
        static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(pixels.size()))));
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        const std::size_t size = lz4Size(pixels, output);
        if (size == 0) {
            state.SkipWithError("LZ4_compress_default failed");
            break;
        }
        bytes += size;
    }
    state.counters["bytes/frame"] =
        static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

// compressChange does not depend on the mode but is registered again for each, so that every
// "/ours" has a "/reference" with the same stem, such as "legacy-render/desktop-1080p/mixed".
const bool registered = [] {
    const ModeCase modes[] = {
        {"raw", 0, 0},
        {"run-length", 1, 0},
        {"raw-or-run-length", 2, 0},
        {"mixed", 3, 0},
        {"difference-pirra", 4, 0},
        {"difference-pirra-q192", 4, 0x3F00},
        {"difference-dunmo", 4, 0x11},
        {"difference-dunmo-sync", 4, 0x51},
    };
    for (const ModeCase& mode : modes) {
        const std::string name = std::string("legacy-render/desktop-1080p/") + mode.name;
        benchmark::RegisterBenchmark((name + "/ours").c_str(), drawChange, mode)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "/reference").c_str(), compressChange)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
