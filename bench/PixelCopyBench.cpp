// The pixel copies on whole frames: the unscaled copy in its own format against memcpy of the
// same rows, the converting copies into the device's DMA formats against libyuv, and the scaled
// copy against pixman's and libyuv's nearest-neighbour scaling. Rates are in bytes of
// destination pixels a second.
#include "core/pixel/copy/PixelCopyFactory.h"

#include <benchmark/benchmark.h>
#include <libyuv.h>
#include <pixman.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vx::sys {
namespace {

// Owns the pixels and describes them in one object. frame points into bytes, so a copied Frame
// would still describe the pixels of the original; the benchmarks share one through shared_ptr
// instead.
struct Frame {
    // pitch is declared before bytes and so is ready when the buffer size is computed from it.
    // Rows have no padding: 1920 pixels of 4 bytes give a pitch of 7680.
    Frame(std::int32_t width, std::int32_t height, std::int32_t bytesPerPixel, FourCC format)
        : pitch(width * bytesPerPixel), bytes(static_cast<std::size_t>(pitch) * height) {
        // A fixed seed gives the same pixels on every run. Filling the buffer also touches all its
        // memory before anything is timed.
        std::mt19937 random(3);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(random());
        frame = {bytes.data(), pitch, width, height, format};
    }

    std::int32_t pitch;
    std::vector<std::uint8_t> bytes;
    pixel::FrameBuffer frame;
};

using Work = std::function<void()>;

// Registers two benchmarks that differ only in the work they call. They run later, after the
// registering function has returned, so everything is captured by value.
void registerPair(const std::string& name, std::int64_t bytes, const Work& ours,
                  const Work& reference) {
    const auto run = [bytes](benchmark::State& state, const Work& work) {
        for (auto _ : state) {
            work();
            // Keeps the compiler from dropping writes to a destination that nobody reads.
            benchmark::ClobberMemory();
        }
        state.SetBytesProcessed(state.iterations() * bytes);
    };
    benchmark::RegisterBenchmark((name + "/ours").c_str(),
                                 [=](benchmark::State& s) { run(s, ours); });
    benchmark::RegisterBenchmark((name + "/reference").c_str(),
                                 [=](benchmark::State& s) { run(s, reference); });
}

// The copy function is chosen once, here, so the timed work is the copy alone. The returned work
// shares ownership of both frames and keeps them alive until the benchmarks run.
Work copyWith(const std::shared_ptr<Frame>& source, const std::shared_ptr<Frame>& destination,
              const geometry::Transform& transform) {
    std::shared_ptr<PixelCopyFunction> copy =
        createPixelCopyFunction(source->frame.format, destination->frame.format, transform);
    return [=] {
        copy->copy(source->frame, destination->frame,
                   {0, 0, destination->frame.width, destination->frame.height});
    };
}

void registerUnscaled() {
    const auto source = std::make_shared<Frame>(1920, 1080, 4, "XRGB");
    const auto destination = std::make_shared<Frame>(1920, 1080, 4, "XRGB");
    registerPair("copy.xrgb.1920x1080", std::int64_t{1920} * 1080 * 4,
                 copyWith(source, destination, geometry::Transform::identity()), [=] {
                     // Row by row, 7680 bytes being 1920 pixels of 4 bytes. The 1080 rows make up
                     // the 8294400 bytes that are counted.
                     for (std::int32_t y = 0; y < 1080; ++y)
                         std::memcpy(destination->bytes.data() + std::ptrdiff_t{y} * 7680,
                                     source->bytes.data() + std::ptrdiff_t{y} * 7680, 7680);
                 });
}

void registerConverting() {
    const auto source = std::make_shared<Frame>(1920, 1080, 4, "XRGB");
    struct Target {
        const char* name;
        FourCC format;
        std::int32_t bytesPerPixel;
        // Source, its pitch, destination, its pitch, width and height: the shared signature lets
        // one table hold all three conversions.
        int (*libyuv)(const std::uint8_t*, int, std::uint8_t*, int, int, int);
    };
    const Target targets[] = {
        {"nm16", "NM16", 2, libyuv::ARGBToRGB565},
        {"nm24", "NM24", 3, libyuv::ARGBToRGB24},
        {"nm30", "NM30", 4, libyuv::ARGBToAR30},
    };
    // The source is shared, while each format gets a destination of its own pixel size. The
    // counted bytes follow it: 4147200 for nm16, 6220800 for nm24 and 8294400 for nm30.
    for (const Target& t : targets) {
        const auto destination = std::make_shared<Frame>(1920, 1080, t.bytesPerPixel, t.format);
        // Taken out of the table so that the work captures just the function pointer; the table is
        // gone by the time it runs.
        const auto convert = t.libyuv;
        registerPair(std::string("convert.xrgb-") + t.name + ".1920x1080",
                     std::int64_t{1920} * 1080 * t.bytesPerPixel,
                     copyWith(source, destination, geometry::Transform::identity()), [=] {
                         convert(source->bytes.data(), source->pitch, destination->bytes.data(),
                                 destination->pitch, 1920, 1080);
                     });
    }
}

// The image uses the frame's bytes in place, so the Frame must outlive it. The caller owns the
// returned reference and must release it with pixman_image_unref.
pixman_image_t* pixmanImage(Frame& f) {
    return pixman_image_create_bits(PIXMAN_x8r8g8b8, f.frame.width, f.frame.height,
                                    reinterpret_cast<std::uint32_t*>(f.bytes.data()), f.pitch);
}

// Scales by destination over source: 1920x1080 to 1280x720 gives 2/3 on both axes, and 1280 * 720
// * 4 = 3686400 bytes are counted.
void registerScaled(std::int32_t sw, std::int32_t sh, std::int32_t dw, std::int32_t dh) {
    const auto source = std::make_shared<Frame>(sw, sh, 4, "XRGB");
    const auto destination = std::make_shared<Frame>(dw, dh, 4, "XRGB");
    const std::string name = "scale.xrgb." + std::to_string(sw) + "x" + std::to_string(sh) + "-" +
                             std::to_string(dw) + "x" + std::to_string(dh);
    const std::int64_t bytes = std::int64_t{dw} * dh * 4;
    const Work ours = copyWith(
        source, destination,
        geometry::Transform::scaling(static_cast<double>(dw) / sw, static_cast<double>(dh) / sh));

    // pixman maps destination pixels back into the source.
    std::shared_ptr<pixman_image_t> from(pixmanImage(*source), pixman_image_unref);
    std::shared_ptr<pixman_image_t> to(pixmanImage(*destination), pixman_image_unref);
    pixman_transform_t back;
    // Hence the inverse of the factors above, in 16.16 fixed point: going from 1920 to 1280 the
    // step is 1.5, stored as 98304.
    pixman_transform_init_scale(&back, pixman_double_to_fixed(static_cast<double>(sw) / dw),
                                pixman_double_to_fixed(static_cast<double>(sh) / dh));
    pixman_image_set_transform(from.get(), &back);
    pixman_image_set_filter(from.get(), PIXMAN_FILTER_NEAREST, nullptr, 0);
    // This work captures the two images but not the frames under them. Those stay alive through
    // ours, which is registered with it and holds both.
    registerPair(name + ".pixman", bytes, ours, [=] {
        pixman_image_composite32(PIXMAN_OP_SRC, from.get(), nullptr, to.get(), 0, 0, 0, 0, 0, 0, dw,
                                 dh);
    });
    // ours is registered a second time, so that each library's result has its own partner under
    // the same name.
    registerPair(name + ".libyuv", bytes, ours, [=] {
        libyuv::ARGBScale(source->bytes.data(), source->pitch, sw, sh, destination->bytes.data(),
                          destination->pitch, dw, dh, libyuv::kFilterNone);
    });
}

// Runs while the program's statics are initialised, so the benchmarks are registered before main
// starts. The frames are allocated then too. The sizes cover ratios of 1.5 and 2, each down and
// up.
const bool registered = [] {
    registerUnscaled();
    registerConverting();
    registerScaled(1920, 1080, 1280, 720);
    registerScaled(1280, 720, 1920, 1080);
    registerScaled(3840, 2160, 1920, 1080);
    registerScaled(1920, 1080, 3840, 2160);
    return true;
}();

} // namespace
} // namespace vx::sys
