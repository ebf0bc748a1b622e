/*
 * Converts or samples one row of pixels at a time, choosing at each call the widest vector form
 * that the processor flags and the pixel layout allow, and falling back to scalar code otherwise.
 * Each function tests from the widest form down and returns from the first match. The scalar paths
 * walk the row and hand each pixel to a small store function, so one walk serves several output
 * formats. Not every conversion has a form at every level, so the chains of tests differ.
 */
#include "core/pixel/format/ColourKernels.h"

#include "core/pixel/format/ColourKernelsAvx2.h"
#include "core/pixel/format/ColourKernelsAvx512.h"
#include "core/pixel/format/ColourKernelsSse2.h"
#include "core/pixel/format/DirectRctKernelsAvx2.h"
#include "core/pixel/format/PixelTypes.h"
#include "core/pixel/format/Rgb24KernelsAvx2.h"
#include "core/pixel/format/ScalarRows.h"
#include "core/sys/cpu/CpuFeatures.h"

namespace vx::sys::pixel {

namespace {

// The AVX2 forms equal the SSE2 forms bit for bit; they run only where SSE2 is allowed too.
bool useAvx2() {
    // Because this also asks for SSE2, clearing cpuHasSse2 alone sends every function here to its
    // scalar code.
    return cpuHasSse2 && cpuHasAvx2;
}

// The AVX-512 forms hand their tails to the AVX2 and SSE2 forms.
bool useAvx512() {
    // The AVX-512 flag alone is not enough: useAvx2 must hold too, which in turn brings in the
    // SSE2 flag.
    return useAvx2() && cpuHasAvx512;
}

// The pointer is captured by value, so the returned function stays valid after this call ends; the
// output buffer must outlive it.
auto store565(std::uint16_t* out) {
    return [out](std::int32_t i, Rgb c) { out[i] = pack565(c); };
}

// The two outputs split each channel without loss: 565 takes the high bits and 323 the low ones. A
// red of 203 is stored as 25 in the first and 3 in the second, and 25 * 8 + 3 is 203 again. Both
// must therefore come from the same rounded colour.
auto store565And323(std::uint16_t* out565, std::uint8_t* out323) {
    return [out565, out323](std::int32_t i, Rgb c) {
        out565[i] = pack565(c);
        out323[i] = pack323(c);
    };
}

// The top byte of each word is written as 0: red 1, green 2, blue 3 gives 0x00010203.
auto storeXrgb(std::uint32_t* out) {
    return [out](std::int32_t i, Rgb c) { out[i] = packXrgb(c); };
}

// The difference samples of a chroma pair, shared by both of its pixels.
struct ChromaDifferences {
    std::int16_t red;
    std::int16_t blue;

    // Neither difference depends on luma, which is why one computation can serve two pixels.
    ChromaDifferences(int u, int v)
        : red(yuvToRctRedDifference(u, v)), blue(yuvToRctBlueDifference(u, v)) {}
};

// u and v are needed beside the ready differences because the transform's luma depends on chroma
// as well. With u and v at 128, y = 16 stores 0, 0, 0 and y = 235 stores a luma of 255 with both
// differences 0.
void storeDirectRct(const RctPlaneRows& planes, std::int32_t i, int y, int u, int v,
                    ChromaDifferences d) {
    rows::storeRct(planes, i, {yuvToRctLuma(y, u, v), d.red, d.blue});
}

} // namespace

void yuv420RowTo565(const std::uint8_t* luma, const std::uint8_t* u, const std::uint8_t* v,
                    std::uint16_t* out, std::int32_t count, std::int32_t startColumn) {
    // AVX2 has to be tested before SSE2: wherever useAvx2 holds, cpuHasSse2 holds as well, so the
    // other order would never reach the AVX2 form.
    if (useAvx2())
        return avx2::yuv420RowTo565(luma, u, v, out, count, startColumn);
    if (cpuHasSse2)
        return sse2::yuv420RowTo565(luma, u, v, out, count, startColumn);
    rows::yuv420Row(luma, u, v, count, startColumn, rows::SingleShift{}, store565(out));
}

void yuv420RowToXrgb(const std::uint8_t* luma, const std::uint8_t* u, const std::uint8_t* v,
                     std::uint32_t* out, std::int32_t count, std::int32_t startColumn) {
    if (useAvx512())
        return avx512::yuv420RowToXrgb(luma, u, v, out, count, startColumn);
    if (useAvx2())
        return avx2::yuv420RowToXrgb(luma, u, v, out, count, startColumn);
    if (cpuHasSse2)
        return sse2::yuv420RowToXrgb(luma, u, v, out, count, startColumn);
    // The scalar row uses the truncating single shift here, while yuyvRowToXrgb uses the rounding
    // one; exchanging them would change the output by up to 1 per channel.
    rows::yuv420Row(luma, u, v, count, startColumn, rows::SingleShift{}, storeXrgb(out));
}

void yuv420RowTo565And323(const std::uint8_t* luma, const std::uint8_t* u, const std::uint8_t* v,
                          std::uint16_t* out565, std::uint8_t* out323, std::int32_t count,
                          std::int32_t startColumn) {
    if (useAvx2())
        return avx2::yuv420RowTo565And323(luma, u, v, out565, out323, count, startColumn);
    if (cpuHasSse2)
        return sse2::yuv420RowTo565And323(luma, u, v, out565, out323, count, startColumn);
    // The rounding choice shows in the 323 output, which holds the lowest bits: a level of 4
    // instead of 5 leaves the 565 red at 0 but changes the 323 red.
    rows::yuv420Row(luma, u, v, count, startColumn, rows::SingleShift{},
                    store565And323(out565, out323));
}

void yuyvRowTo565(const std::uint8_t* source, std::uint16_t* out, std::int32_t count,
                  std::int32_t startColumn) {
    if (useAvx512())
        return avx512::yuyvRowTo565(source, out, count, startColumn);
    if (useAvx2())
        return avx2::yuyvRowTo565(source, out, count, startColumn);
    if (cpuHasSse2)
        return sse2::yuyvRowTo565(source, out, count, startColumn);
    rows::yuyvRow(source, count, startColumn, rows::SingleShift{}, store565(out));
}

void yuyvRowTo565And323(const std::uint8_t* source, std::uint16_t* out565, std::uint8_t* out323,
                        std::int32_t count, std::int32_t startColumn) {
    if (useAvx512())
        return avx512::yuyvRowTo565And323(source, out565, out323, count, startColumn);
    if (useAvx2())
        return avx2::yuyvRowTo565And323(source, out565, out323, count, startColumn);
    if (cpuHasSse2)
        return sse2::yuyvRowTo565And323(source, out565, out323, count, startColumn);
    rows::yuyvRow(source, count, startColumn, rows::SingleShift{}, store565And323(out565, out323));
}

void yuyvRowToXrgb(const std::uint8_t* source, std::uint32_t* out, std::int32_t count,
                   std::int32_t startColumn) {
    if (useAvx512())
        return avx512::yuyvRowToXrgb(source, out, count, startColumn);
    if (useAvx2())
        return avx2::yuyvRowToXrgb(source, out, count, startColumn);
    if (cpuHasSse2)
        return sse2::yuyvRowToXrgb(source, out, count, startColumn);
    // The two-stage form rounds where the single shift truncates. For y = 20 and u = v = 128 it
    // gives (74 + 8) >> 4 = 5 in each channel, and the single shift gives 38164 >> 13 = 4.
    rows::yuyvRow(source, count, startColumn, rows::TwoStage{}, storeXrgb(out));
}

void rgbRowTo565(const std::uint8_t* source, std::int32_t extraBytes, std::uint16_t* out,
                 std::int32_t count) {
    // The AVX-512 form takes no extraBytes argument, so it may be called only when that is 0; with
    // 1 the choice falls to AVX2 or SSE2.
    if (useAvx512() && extraBytes == 0)
        return avx512::rgb24RowTo565(source, out, count);
    if (useAvx2() && (extraBytes == 0 || extraBytes == 1))
        return avx2::rgbRowTo565(source, extraBytes, out, count);
    if (cpuHasSse2 && (extraBytes == 0 || extraBytes == 1))
        return sse2::rgbRowTo565(source, extraBytes, out, count);
    // Any extraBytes other than 0 or 1 ends here even when vector forms are available, so this
    // path must stay correct for them on every processor.
    rows::packedRgbRow<2, 0>(source, extraBytes, count, store565(out));
}

void rgbRowTo565And323(const std::uint8_t* source, std::int32_t extraBytes, std::uint16_t* out565,
                       std::uint8_t* out323, std::int32_t count) {
    if (useAvx512() && extraBytes == 0)
        return avx512::rgb24RowTo565And323(source, out565, out323, count);
    // AVX2 has a separate routine for extraBytes 0, so the general one below is called with a
    // fixed 1. The SSE2 form takes both values through its argument.
    if (useAvx2() && extraBytes == 0)
        return avx2::rgb24RowTo565And323(source, out565, out323, count);
    if (useAvx2() && extraBytes == 1)
        return avx2::rgbRowTo565And323(source, 1, out565, out323, count);
    if (cpuHasSse2 && (extraBytes == 0 || extraBytes == 1))
        return sse2::rgbRowTo565And323(source, extraBytes, out565, out323, count);
    rows::packedRgbRow<2, 0>(source, extraBytes, count, store565And323(out565, out323));
}

void bgrRowTo565(const std::uint8_t* source, std::int32_t extraBytes, std::uint16_t* out,
                 std::int32_t count) {
    // The vector forms for this channel order cover only extraBytes 1. Rows with extraBytes 0 take
    // the scalar path, unlike in rgbRowTo565.
    if (useAvx2() && extraBytes == 1)
        return avx2::bgrxRowTo565(source, out, count);
    if (cpuHasSse2 && extraBytes == 1)
        return sse2::bgrxRowTo565(source, out, count);
    // The same walk as in rgbRowTo565 with the two template arguments exchanged, which is all that
    // separates the two channel orders here.
    rows::packedRgbRow<0, 2>(source, extraBytes, count, store565(out));
}

void bgrRowTo565And323(const std::uint8_t* source, std::int32_t extraBytes, std::uint16_t* out565,
                       std::uint8_t* out323, std::int32_t count) {
    if (useAvx2() && extraBytes == 1)
        return avx2::bgrxRowTo565And323(source, out565, out323, count);
    if (cpuHasSse2 && extraBytes == 1)
        return sse2::bgrxRowTo565And323(source, out565, out323, count);
    rows::packedRgbRow<0, 2>(source, extraBytes, count, store565And323(out565, out323));
}

void xrgbRowToRgb24(const std::uint8_t* source, std::uint8_t* out, std::int32_t count) {
    // There is no SSE2 step here, so a processor without AVX2 goes straight to the scalar row.
    if (useAvx2())
        return avx2::xrgbRowToRgb24(source, out, count);
    rows::xrgbRowToRgb24(source, out, count);
}

void xrgbRowToRgb30(const std::uint8_t* source, std::uint8_t* out, std::int32_t count) {
    if (useAvx2())
        return avx2::xrgbRowToRgb30(source, out, count);
    rows::xrgbRowToRgb30(source, out, count);
}

// The AVX2 row sampler also calls this for single groups of eight and for the tail of a row, so it
// has to accept small counts, including 0. The columns are not checked against the row width here;
// the caller must keep them inside the row.
void samplePixels32(const std::uint8_t* row, const std::int32_t* columns, std::uint8_t* out,
                    std::int32_t count) {
    if (useAvx2())
        return avx2::samplePixels32(row, columns, out, count);
    rows::samplePixels32(row, columns, out, count);
}

void rgb24RowToRct(const std::uint8_t* source, const RctPlaneRows& planes, std::int32_t count) {
    if (useAvx2())
        return avx2::rgb24RowToRct(source, planes, count);
    if (cpuHasSse2)
        return sse2::rgb24RowToRct(source, planes, count);
    rows::packedRgbRow<2, 0>(source, 0, count, [&planes](std::int32_t i, Rgb c) {
        // Red 200, green 100, blue 50 gives luma (200 + 200 + 50) >> 2 = 112 and differences 100
        // and -50, so the planes must hold signed values.
        rows::storeRct(planes, i, rctForward(c.r, c.g, c.b));
    });
}

void xrgbRowToRct(const std::uint32_t* source, const RctPlaneRows& planes, std::int32_t count) {
    if (useAvx2())
        return avx2::xrgbRowToRct(source, planes, count);
    if (cpuHasSse2)
        return sse2::xrgbRowToRct(source, planes, count);
    for (std::int32_t i = 0; i < count; ++i) {
        const Rgb c = PixTypeXrgbBase::toRgb(rows::loadWord(source, i));
        rows::storeRct(planes, i, rctForward(c.r, c.g, c.b));
    }
}

void xbgrRowToRct(const std::uint32_t* source, const RctPlaneRows& planes, std::int32_t count) {
    if (useAvx2())
        return avx2::xbgrRowToRct(source, planes, count);
    if (cpuHasSse2)
        return sse2::xbgrRowToRct(source, planes, count);
    for (std::int32_t i = 0; i < count; ++i) {
        const Rgb c = PixTypeXbgrBase::toRgb(rows::loadWord(source, i));
        rows::storeRct(planes, i, rctForward(c.r, c.g, c.b));
    }
}

void rgb30RowToRct(const std::uint32_t* source, const RctPlaneRows& planes, std::int32_t count) {
    if (useAvx2())
        return avx2::rgb30RowToRct(source, planes, count);
    for (std::int32_t i = 0; i < count; ++i) {
        // The channels keep their ten bits, so luma can reach 1023 and the differences run from
        // -1023 to 1023, four times the range from 8-bit sources. Whoever turns these planes back
        // into colour has to clamp to the matching maximum.
        const auto c = PixTypeRgb30Base::toChannels10({rows::loadWord(source, i)});
        rows::storeRct(planes, i, rctForward(c.r, c.g, c.b));
    }
}

void rctRowToRgb30(const ConstRctPlaneRows& planes, std::uint32_t* destination,
                   std::int32_t count) {
    if (useAvx2())
        return avx2::rctRowToRgb30(planes, destination, count);
    rows::rctRowToRgb30(planes, destination, count);
}

// u and v must point at the chroma sample of the first pixel, even when startColumn is odd. With
// startColumn 3 and count 6 in the scalar code, pixel 0 goes alone, pixels 1 to 4 form two pairs
// and pixel 5 goes alone, which reads four samples from each chroma row.
void yuv420RowToRct(const std::uint8_t* luma, const std::uint8_t* u, const std::uint8_t* v,
                    std::int32_t startColumn, const RctPlaneRows& planes, std::int32_t count) {
    std::int32_t i = 0;
    // An odd start is the second half of a chroma pair. Storing it alone and moving u and v on
    // leaves the rest starting on a pair, as the steps below need.
    if (count > 0 && (startColumn & 1)) {
        storeDirectRct(planes, 0, luma[0], *u, *v, {*u, *v});
        ++u;
        ++v;
        i = 1;
    }
    if (useAvx2()) {
        // The plane pointers stay where they are and startColumn carries the offset, whereas luma
        // is moved by i. The count returned must be even, because the chroma pointers move by half
        // of it; the scalar loop finishes what is left.
        const std::int32_t done = avx2::yuv420RctSteps(
            luma + i, u, v,
            {planes.luma, planes.redDifference, planes.blueDifference, planes.startColumn + i},
            count - i);
        i += done;
        u += done / 2;
        v += done / 2;
    }
    for (; i + 1 < count; i += 2, ++u, ++v) {
        const ChromaDifferences d{*u, *v};
        storeDirectRct(planes, i, luma[i], *u, *v, d);
        storeDirectRct(planes, i + 1, luma[i + 1], *u, *v, d);
    }
    // A last pixel without its partner still reads a whole chroma sample, so each chroma row must
    // hold one for it.
    if (i < count)
        storeDirectRct(planes, i, luma[i], *u, *v, {*u, *v});
}

void yuyvRowToRct(const std::uint8_t* source, std::int32_t startColumn, const RctPlaneRows& planes,
                  std::int32_t count) {
    if (useAvx2())
        return avx2::yuyvRowToRct(source, startColumn, planes, count);
    if (cpuHasSse2)
        return sse2::yuyvRowToRct(source, startColumn, planes, count);
    std::int32_t i = 0;
    // source points at the start of a four-byte group (luma, u, luma, v) even for an odd start, so
    // the first pixel takes the second luma, at byte 2, before the pointer moves to the next
    // group.
    if (count > 0 && (startColumn & 1)) {
        storeDirectRct(planes, 0, source[2], source[1], source[3], {source[1], source[3]});
        source += 4;
        i = 1;
    }
    for (; i + 1 < count; i += 2, source += 4) {
        const ChromaDifferences d{source[1], source[3]};
        storeDirectRct(planes, i, source[0], source[1], source[3], d);
        storeDirectRct(planes, i + 1, source[2], source[1], source[3], d);
    }
    // The last pixel uses only the first luma of its group but needs both chroma bytes, so the
    // group must be readable up to byte 3.
    if (i < count)
        storeDirectRct(planes, i, source[0], source[1], source[3], {source[1], source[3]});
}

} // namespace vx::sys::pixel
