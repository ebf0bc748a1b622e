// The colour kernels run for every changed pixel of every frame. Each is measured on one row of
// 1920 and of 3840 pixels, in bytes of source pixels a second, beside a memcpy of the same bytes
// and, where it has a comparable conversion, beside libyuv.
#include "core/pixel/format/ColourKernels.h"

#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace vx::sys::pixel {
namespace {

// Source and destination rows of one width, filled once with random pixels; every buffer is
// large enough for every kernel and its copy (up to 6 bytes a pixel: three 16-bit planes).
struct Rows {
    // The sizes derive from the width: 1920 pixels give 1920 luma bytes, 960 for each chroma row,
    // 11520 for packed and for out, and 5760 plane values of 16 bits.
    explicit Rows(int pixels)
        : width(pixels), luma(static_cast<std::size_t>(pixels)),
          u(static_cast<std::size_t>(pixels / 2)), v(static_cast<std::size_t>(pixels / 2)),
          packed(static_cast<std::size_t>(6 * pixels)), out(static_cast<std::size_t>(6 * pixels)),
          out323(static_cast<std::size_t>(pixels)), planes(static_cast<std::size_t>(3 * pixels)) {
        // The fixed seed repeats the same input on every run. Only the source rows are filled;
        // out, out323 and planes start as zeros.
        std::mt19937 random(1);
        for (auto* bytes : {&luma, &u, &v, &packed})
            for (auto& b : *bytes)
                b = static_cast<std::uint8_t>(random());
    }

    // This and out32() are views of the one out buffer, which each kernel and reference
    // overwrites. No code here reads a result back from it.
    std::uint16_t* out16() { return reinterpret_cast<std::uint16_t*>(out.data()); }
    std::uint32_t* out32() { return reinterpret_cast<std::uint32_t*>(out.data()); }
    const std::uint32_t* packed32() const {
        return reinterpret_cast<const std::uint32_t*>(packed.data());
    }
    // The three planes lie one after another in a single buffer, width values each; at 1920 they
    // begin at 0, 1920 and 3840.
    RctPlaneRows rct() {
        return {planes.data(), planes.data() + width, planes.data() + 2 * width, 0};
    }

    int width;
    std::vector<std::uint8_t> luma, u, v, packed, out, out323;
    std::vector<std::int16_t> planes;
};

// Every width other than 1920 gets the 3840 rows. The kernels take their pixel count from the
// Rows, so a new width needs its own entry here, or the counted bytes would not match the work
// done.
Rows& rowsOf(int width) {
    static Rows hd(1920);
    static Rows uhd(3840);
    return width == 1920 ? hd : uhd;
}

using Work = std::function<void(Rows&)>;

struct Kernel {
    // Becomes the first part of the benchmark name. A suffix after the dot tells apart entries
    // that run the same kernel on different pixel layouts.
    const char* name;
    // Bytes of source pixels a row of `width` pixels reads.
    std::function<std::int64_t(int)> sourceBytes;
    Work ours;
    // The nearest libyuv conversion, or empty.
    Work libyuv;
};

// At 1920 this is 1920 + 2 * 960 = 3840. A whole 4:2:0 frame averages 1.5 bytes a pixel, but one
// row on its own reads its chroma rows in full.
std::int64_t yuv420Bytes(int w) {
    return w + w;
} // luma plus two half-width chroma rows
// Two pixels share four bytes in YUYV, so a row of 1920 reads 3840.
std::int64_t bytes2(int w) {
    return 2 * std::int64_t{w};
}
std::int64_t bytes3(int w) {
    return 3 * std::int64_t{w};
}
std::int64_t bytes4(int w) {
    return 4 * std::int64_t{w};
}
// Three planes of 16-bit values: 11520 bytes at 1920, exactly the size of packed and out. The
// memcpy reference copies this many bytes, so a larger figure would run past both buffers.
std::int64_t bytes6(int w) {
    return 6 * std::int64_t{w};
}

// The table that drives the registration. Both sides of a pair are rated by the source bytes they
// read, which keeps the rates comparable even where the libyuv function writes another pixel size.
const std::vector<Kernel>& kernels() {
    static const std::vector<Kernel> list = {
        {"yuv420RowToXrgb", yuv420Bytes,
         [](Rows& r) {
             yuv420RowToXrgb(r.luma.data(), r.u.data(), r.v.data(), r.out32(), r.width, 0);
         },
         [](Rows& r) {
             // libyuv converts whole images, so it is given a height of 1 to do the same single
             // row.
             libyuv::I420ToARGB(r.luma.data(), r.width, r.u.data(), r.width / 2, r.v.data(),
                                r.width / 2, r.out.data(), 4 * r.width, r.width, 1);
         }},
        {"yuv420RowTo565", yuv420Bytes,
         [](Rows& r) {
             yuv420RowTo565(r.luma.data(), r.u.data(), r.v.data(), r.out16(), r.width, 0);
         },
         [](Rows& r) {
             libyuv::I420ToRGB565(r.luma.data(), r.width, r.u.data(), r.width / 2, r.v.data(),
                                  r.width / 2, r.out.data(), 2 * r.width, r.width, 1);
         }},
        {"yuv420RowTo565And323", yuv420Bytes,
         [](Rows& r) {
             yuv420RowTo565And323(r.luma.data(), r.u.data(), r.v.data(), r.out16(), r.out323.data(),
                                  r.width, 0);
         },
         [](Rows& r) {
             // Writes the 565 row only, while the kernel also fills out323, so the reference does
             // less work here.
             libyuv::I420ToRGB565(r.luma.data(), r.width, r.u.data(), r.width / 2, r.v.data(),
                                  r.width / 2, r.out.data(), 2 * r.width, r.width, 1);
         }},
        {"yuyvRowToXrgb", bytes2,
         [](Rows& r) { yuyvRowToXrgb(r.packed.data(), r.out32(), r.width, 0); },
         [](Rows& r) {
             libyuv::YUY2ToARGB(r.packed.data(), 2 * r.width, r.out.data(), 4 * r.width, r.width,
                                1);
         }},
        {"yuyvRowTo565", bytes2,
         [](Rows& r) { yuyvRowTo565(r.packed.data(), r.out16(), r.width, 0); },
         [](Rows& r) {
             // The reference writes four-byte ARGB pixels, not 565: 7680 bytes against the
             // kernel's 3840 for a row of 1920.
             libyuv::YUY2ToARGB(r.packed.data(), 2 * r.width, r.out.data(), 4 * r.width, r.width,
                                1);
         }},
        {"yuyvRowTo565And323", bytes2,
         [](Rows& r) {
             yuyvRowTo565And323(r.packed.data(), r.out16(), r.out323.data(), r.width, 0);
         },
         [](Rows& r) {
             libyuv::YUY2ToARGB(r.packed.data(), 2 * r.width, r.out.data(), 4 * r.width, r.width,
                                1);
         }},
        {"rgbRowTo565.xrgb", bytes4,
         [](Rows& r) { rgbRowTo565(r.packed.data(), 1, r.out16(), r.width); },
         [](Rows& r) {
             libyuv::ARGBToRGB565(r.packed.data(), 4 * r.width, r.out.data(), 2 * r.width, r.width,
                                  1);
         }},
        {"rgbRowTo565.rgb24", bytes3,
         [](Rows& r) { rgbRowTo565(r.packed.data(), 0, r.out16(), r.width); },
         [](Rows& r) {
             // Again the output is ARGB and not 565, so the reference writes twice as many bytes
             // as the kernel.
             libyuv::RGB24ToARGB(r.packed.data(), 3 * r.width, r.out.data(), 4 * r.width, r.width,
                                 1);
         }},
        {"rgbRowTo565And323.xrgb", bytes4,
         [](Rows& r) {
             // The second argument goes with the pixel size: 1 is passed with four-byte pixels and
             // 0 with three-byte ones, in step with bytes4 and bytes3.
             rgbRowTo565And323(r.packed.data(), 1, r.out16(), r.out323.data(), r.width);
         },
         [](Rows& r) {
             libyuv::ARGBToRGB565(r.packed.data(), 4 * r.width, r.out.data(), 2 * r.width, r.width,
                                  1);
         }},
        {"rgbRowTo565And323.rgb24", bytes3,
         [](Rows& r) {
             rgbRowTo565And323(r.packed.data(), 0, r.out16(), r.out323.data(), r.width);
         },
         [](Rows& r) {
             libyuv::RGB24ToARGB(r.packed.data(), 3 * r.width, r.out.data(), 4 * r.width, r.width,
                                 1);
         }},
        {"bgrRowTo565.xbgr", bytes4,
         [](Rows& r) { bgrRowTo565(r.packed.data(), 1, r.out16(), r.width); },
         [](Rows& r) {
             // libyuv takes the same bytes as ARGB, so the two outputs differ in colour. Only the
             // speed is compared, never the pixels.
             libyuv::ARGBToRGB565(r.packed.data(), 4 * r.width, r.out.data(), 2 * r.width, r.width,
                                  1);
         }},
        {"bgrRowTo565And323.xbgr", bytes4,
         [](Rows& r) {
             bgrRowTo565And323(r.packed.data(), 1, r.out16(), r.out323.data(), r.width);
         },
         [](Rows& r) {
             libyuv::ARGBToRGB565(r.packed.data(), 4 * r.width, r.out.data(), 2 * r.width, r.width,
                                  1);
         }},
        {"xrgbRowToRgb24", bytes4,
         [](Rows& r) { xrgbRowToRgb24(r.packed.data(), r.out.data(), r.width); },
         [](Rows& r) {
             // Four bytes are read and three written for each pixel, and the rate counts those
             // read: 7680 for a row of 1920.
             libyuv::ARGBToRGB24(r.packed.data(), 4 * r.width, r.out.data(), 3 * r.width, r.width,
                                 1);
         }},
        {"xrgbRowToRgb30", bytes4,
         [](Rows& r) { xrgbRowToRgb30(r.packed.data(), r.out.data(), r.width); },
         [](Rows& r) {
             libyuv::ARGBToAR30(r.packed.data(), 4 * r.width, r.out.data(), 4 * r.width, r.width,
                                1);
         }},
        {"rgb24RowToRct",
         bytes3,
         [](Rows& r) { rgb24RowToRct(r.packed.data(), r.rct(), r.width); },
         {}},
        {"xrgbRowToRct", bytes4, [](Rows& r) { xrgbRowToRct(r.packed32(), r.rct(), r.width); }, {}},
        {"xbgrRowToRct", bytes4, [](Rows& r) { xbgrRowToRct(r.packed32(), r.rct(), r.width); }, {}},
        {"rgb30RowToRct",
         bytes4,
         [](Rows& r) { rgb30RowToRct(r.packed32(), r.rct(), r.width); },
         {}},
        {"rctRowToRgb30",
         bytes6,
         [](Rows& r) {
             // Here the planes are the input. They hold zeros, or what the kernels that write
             // planes left there if they ran earlier at this width.
             const RctPlaneRows p = r.rct();
             rctRowToRgb30({p.luma, p.redDifference, p.blueDifference, 0}, r.out32(), r.width);
         },
         {}},
        {"yuv420RowToRct",
         yuv420Bytes,
         [](Rows& r) {
             yuv420RowToRct(r.luma.data(), r.u.data(), r.v.data(), 0, r.rct(), r.width);
         },
         {}},
        {"yuyvRowToRct",
         bytes2,
         [](Rows& r) { yuyvRowToRct(r.packed.data(), 0, r.rct(), r.width); },
         {}},
    };
    return list;
}

// The rows are fetched before the loop, so filling them on the first call is not timed. Both sides
// of a pair go through the same std::function call and carry the same overhead.
void run(benchmark::State& state, int width, std::int64_t bytes, const Work& work) {
    Rows& rows = rowsOf(width);
    for (auto _ : state) {
        work(rows);
        // Without this the compiler could treat the writes to the output rows as unused, since
        // nothing reads them.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

// The lambdas copy the width, the byte count and the work, because they run long after the
// registering loop has moved on.
void registerPair(const std::string& name, int width, std::int64_t bytes, const Work& ours,
                  const Work& reference) {
    benchmark::RegisterBenchmark((name + "/ours").c_str(),
                                 [=](benchmark::State& s) { run(s, width, bytes, ours); });
    benchmark::RegisterBenchmark((name + "/reference").c_str(),
                                 [=](benchmark::State& s) { run(s, width, bytes, reference); });
}

// Runs during static initialisation, so every pair is registered before main. A full name reads
// like yuyvRowTo565/1920/memcpy/ours.
const bool registered = [] {
    for (const Kernel& kernel : kernels()) {
        for (const int width : {1920, 3840}) {
            const std::string name = std::string(kernel.name) + "/" + std::to_string(width);
            const std::int64_t bytes = kernel.sourceBytes(width);
            // Copies from packed even for kernels that read luma, u and v. Only the amount has to
            // match, such as 3840 bytes for a 4:2:0 row of 1920.
            const Work copy = [bytes](Rows& r) {
                std::memcpy(r.out.data(), r.packed.data(), static_cast<std::size_t>(bytes));
            };
            registerPair(name + "/memcpy", width, bytes, kernel.ours, copy);
            // An empty std::function tests false, so kernels without a libyuv conversion get the
            // memcpy pair only. Calling an empty one would throw.
            if (kernel.libyuv)
                registerPair(name + "/libyuv", width, bytes, kernel.ours, kernel.libyuv);
        }
    }
    return true;
}();

} // namespace
} // namespace vx::sys::pixel
