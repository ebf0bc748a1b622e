// Coded tiles per second on one core, for each instruction-set path and content, beside
// libjpeg-turbo compressing the same frame (4:4:4, that is 8 x 8 blocks of every plane) on one
// core. Each iteration codes a whole 1024 x 512 frame (512 tiles) either way.
#include "core/encoder/blocks/BlockFrame.h"
#include "core/encoder/blocks/ForwardingBlockSink.h"
#include "core/encoder/codedtile/CodedTileCommand.h"
#include "core/encoder/codedtile/TileBuffers.h"
#include "core/encoder/quantisers/Quantiser.h"
#include "core/encoder/tables/CodeTable.h"
#include "core/encoder/tables/StepTable.h"
#include "core/encoder/tests/TileContent.h"
#include "core/encoder/transform/TileToSkipTransformer.h"
#include "core/sys/cpu/CpuFeatures.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace vx::nazo::vx3::encoder;
using vx::nazo::vx3::encoder::test::Content;

constexpr int frameWidth = 1024;
constexpr int frameHeight = 512;
constexpr int frameStride = frameWidth * 4;
// Both sides report this count per iteration, so the JPEG run, which has no tiles of its own, is
// still measured in tiles per second.
constexpr int tilesPerFrame = (frameWidth / tileWidth) * (frameHeight / tileHeight);
constexpr std::uint32_t standardOrder = 0x58524742; // "BGRX"

// Frames the blocks like a real sink and counts what would be sent.
class CountingSink final : public ForwardingBlockSink<BlockFrame> {
public:
    // Each begin reopens the same buffer, so framed bytes are overwritten by the next call and
    // just their count survives.
    void begin(std::uint32_t) override { target_.open(buffer_.data(), buffer_.size()); }
    // A size of 0 from close means that nothing would go out: it adds nothing to the bytes, raises
    // notSent by one and makes end return false.
    bool end(std::uint32_t) override {
        const std::size_t size = target_.close();
        bytes += size;
        notSent += size == 0;
        return size != 0;
    }
    void abandon() override { target_.discard(); }

    std::size_t bytes = 0;
    std::size_t notSent = 0;

private:
    std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(blockBufferBytes);
};

enum class Path { Plain, Sse2, Avx2 };

// Each content's frame is made on first use and then kept, so both sides read identical pixels.
// Callers fetch it before their timed loop, which keeps the making out of the result. The
// enumerator is the index, so its value must stay below 5.
const std::vector<std::uint8_t>& frameOf(Content content) {
    static std::vector<std::uint8_t> frames[5];
    auto& frame = frames[static_cast<int>(content)];
    if (frame.empty())
        frame = test::makeFrame(content, frameWidth, frameHeight, 2024);
    return frame;
}

void codeFrames(benchmark::State& state, Content content, int quality, Path path) {
    const vx::sys::CpuFeatures features = vx::sys::detectCpuFeatures();
    // The plain path needs no check. A skipped run returns before any restriction is set, so it
    // leaves none behind for the next benchmark.
    if ((path == Path::Avx2 && !features.avx2) || (path == Path::Sse2 && !features.sse2)) {
        state.SkipWithError("instruction set not supported");
        return;
    }
    // The restriction is process-wide state that steers which implementations are picked, so the
    // two quantisers and the transform must be obtained between this call and the one that lifts
    // it. Plain passes (false, false), Sse2 (true, false) and Avx2 (true, true).
    vx::sys::restrictCpuFeatures(path != Path::Plain, path == Path::Avx2);
    const QualityStepTables steps = qualityStepTables(static_cast<std::uint8_t>(quality), false);
    const std::unique_ptr<Quantiser> luma = createQuantiser(steps.lumaQuantiser);
    const std::unique_ptr<Quantiser> chroma = createQuantiser(steps.chromaQuantiser);
    const TileToSkipTransformer transform = chooseRgbTransform(standardOrder, frameStride);
    vx::sys::restrictCpuFeatures(true, true);
    // The set holds plain pointers, so luma and chroma must outlive the loop. Planes 1 and 2 share
    // one quantiser.
    QuantiserSet quantisers;
    quantisers.plane[0] = luma.get();
    quantisers.plane[1] = quantisers.plane[2] = chroma.get();
    TileBuffers buffers;
    CodedTileCommand command(builtInCodeTables(), true, true);
    CountingSink sink;
    const std::vector<std::uint8_t>& frame = frameOf(content);
    for (auto _ : state) {
        for (int y = 0; y < frameHeight; y += tileHeight) {
            for (int x = 0; x < frameWidth; x += tileWidth) {
                // The source offset is in bytes: the tile at x = 64, y = 16 starts at 16 * 4096 +
                // 64 * 4 = 65792.
                transformTile(transform, frame.data() + y * frameStride + x * 4, frameStride,
                              quantisers, buffers);
                // The slot is set after the transform and before setTile reads tableSlots, so the
                // command is given this tile's slot.
                buffers.setTableSlot(1);
                command.setTile(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y),
                                buffers.counts(), buffers.tableSlots(), buffers.coefficients());
                command.write(sink);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * tilesPerFrame);
    const double frames = static_cast<double>(state.iterations());
    // Tiles that were not sent add no bytes and so pull this average down; read it together with
    // unsent/frame.
    state.counters["bytes/tile"] = static_cast<double>(sink.bytes) / (frames * tilesPerFrame);
    state.counters["unsent/frame"] = static_cast<double>(sink.notSent) / frames;
}

void compressJpeg(benchmark::State& state, Content content, int quality) {
    const tjhandle handle = tjInitCompress();
    if (handle == nullptr) {
        state.SkipWithError("tjInitCompress failed");
        return;
    }
    // TJFLAG_NOREALLOC forbids the library to grow the output, so it must have the worst-case size
    // from the start.
    std::vector<unsigned char> output(tjBufSize(frameWidth, frameHeight, TJSAMP_444));
    const std::vector<std::uint8_t>& frame = frameOf(content);
    std::size_t bytes = 0;
    for (auto _ : state) {
        // The call overwrites size with the compressed length, so both variables are set afresh
        // for each frame.
        unsigned char* out = output.data();
        unsigned long size = static_cast<unsigned long>(output.size());
        if (tjCompress2(handle, frame.data(), frameWidth, frameStride, frameHeight, TJPF_BGRX, &out,
                        &size, TJSAMP_444, quality, TJFLAG_NOREALLOC | TJFLAG_FASTDCT) != 0) {
            state.SkipWithError(tjGetErrorStr2(handle));
            break;
        }
        bytes += size;
    }
    // An error leaves the loop by break, not by return, so the handle is released here in either
    // case.
    tjDestroy(handle);
    state.SetItemsProcessed(state.iterations() * tilesPerFrame);
    state.counters["bytes/tile"] =
        static_cast<double>(bytes) / (static_cast<double>(state.iterations()) * tilesPerFrame);
}

// Our quality 128 is set beside JPEG quality 75 and our 255 beside JPEG 95.
const int qualityPairs[][2] = {{128, 75}, {255, 95}};

// The initialiser runs before main, so the benchmarks are registered by the time main runs them.
// compressJpeg takes no path, yet it is registered once per path so that each "/ours" name has a
// "/reference" with the same stem, as in "q128-jpeg75/sse2".
const bool registered = [] {
    const std::pair<Path, const char*> paths[] = {
        {Path::Plain, "plain"}, {Path::Sse2, "sse2"}, {Path::Avx2, "avx2"}};
    for (Content content : test::allContents) {
        for (const auto& [ours, jpeg] : qualityPairs) {
            for (const auto& [path, pathName] : paths) {
                const std::string name = "tiles/" + test::nameOf(content) + "/q" +
                                         std::to_string(ours) + "-jpeg" + std::to_string(jpeg) +
                                         "/" + pathName;
                benchmark::RegisterBenchmark((name + "/ours").c_str(), codeFrames, content, ours,
                                             path)
                    ->Unit(benchmark::kMicrosecond);
                benchmark::RegisterBenchmark((name + "/reference").c_str(), compressJpeg, content,
                                             jpeg)
                    ->Unit(benchmark::kMicrosecond);
            }
        }
    }
    return true;
}();

} // namespace
