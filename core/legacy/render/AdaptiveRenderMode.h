#pragma once
// The adaptive two-plane mode of kinds 4 and 5 with a pixel cache: the 16-bit plane is drawn
// first, and what it cost decides the 8-bit plane's treatment (full difference coding, 4:1:1
// coding, or the fixed value 0x94) and whether the next row becomes a copy of this one. Rows
// copied or blanked differ from the source in the cache and are drawn again in a later frame
// when the thresholds allow.

#include "core/legacy/render/DiffRenderers.h"
#include "core/legacy/render/DrawCommands.h"
#include "core/legacy/render/RenderMode.h"

#include <algorithm>
#include <cstring>

namespace vx::nazo {

// The 8-bit plane's value for pixels whose low colour bits are given up.
constexpr std::uint8_t blankedLowBits = 0x94;

// Moves count samples within the pixel cache, as a copy command moves them on the adapter; false,
// with nothing moved, when count is 0 or less.
template <class T>
bool moveCachedSamples(std::uint8_t* cache, std::uint32_t destination, std::uint32_t source,
                       std::int32_t count) {
    if (count <= 0)
        return false;
    std::memmove(cache + destination, cache + source, static_cast<std::size_t>(count) * sizeof(T));
    return true;
}

// Copies count 16-bit samples one row down with the 16-bit copy command.
template <class T> struct CopyHelper {
    static void copyRowDown(std::uint8_t* cache, std::uint32_t destination, std::uint32_t source,
                            std::int32_t count, NazoWriter& writer) {
        if (!moveCachedSamples<T>(cache, destination, source, count))
            return;
        std::uint8_t* const start = writer.reserve();
        putAddress(putHeader(start, SampleTraits<T>::copy, destination, count), source);
        writer.commit(9);
    }
};

// The same with the Pirra board's row repeat, which copies from one row stride above.
template <class T> struct CopyHelperPirra {
    static void copyRowDown(std::uint8_t* cache, std::uint32_t destination, std::uint32_t source,
                            std::int32_t count, NazoWriter& writer) {
        if (!moveCachedSamples<T>(cache, destination, source, count))
            return;
        std::uint8_t* const start = writer.reserve();
        putHeader(start, opRowRepeat, destination, count)[0] = static_cast<std::uint8_t>(count - 1);
        writer.commit(7);
    }
};

template <class R16, class R8, class R411, class Copy>
class AdaptiveRenderMode : public RenderMode168 {
public:
    AdaptiveRenderMode(std::uint8_t* cache, std::uint8_t padBits)
        : cache_(cache), r16_(cache, padBits), r8_(cache, padBits), r411_(cache, padBits) {}

    void setQuality(std::uint8_t quality) override {
        r8_.setQuality(quality);
        r411_.setQuality(quality);
        r16_.setQuality(quality);
        if (quality == 255) {
            subsampleThreshold_ = blankThreshold_ = copyThreshold_ = 99000;
            return;
        }
        const std::int32_t q = quality;
        copyThreshold_ = q * 125;
        blankThreshold_ = (q - 32) * 100;
        subsampleThreshold_ = (q - 160) * 16000 / 96;
    }
    void setLineCopy(bool on) override { lineCopy_ = on; }
    void baseMoved(std::int32_t delta16, std::int32_t delta8) override {
        r8_.baseMoved(delta8);
        r411_.baseMoved(delta8);
        r16_.baseMoved(delta16);
    }

    void drawSpan(std::uint32_t address16, std::uint32_t address8, std::int32_t count,
                  const std::uint16_t* source16, const std::uint8_t* source8, NazoWriter& writer16,
                  NazoWriter& writer8) override {
        if (subsampleThreshold_ >= noAdaptation) {
            r16_.drawSpan(address16, count, source16, writer16);
            r8_.drawSpan(address8, count, source8, writer8);
            return;
        }
        for (std::int32_t done = 0; done < count; done += chunk) {
            const std::int32_t n = std::min(chunk, count - done);
            const std::int32_t cost = cost16(address16, n, source16 + done, writer16);
            if (above(cost, n, blankThreshold_))
                blankResidual(address8, n, source8 + done, writer8);
            else if (above(cost, n, subsampleThreshold_))
                r411_.drawSpan(address8, n, source8 + done, writer8);
            else
                r8_.drawSpan(address8, n, source8 + done, writer8);
            address16 = (address16 + 2 * chunk) & deviceAddressMask;
            address8 = (address8 + chunk) & deviceAddressMask;
        }
    }

    void drawRows(std::uint32_t address16, std::int32_t stride16, std::uint32_t address8,
                  std::int32_t stride8, std::int32_t width, std::int32_t rows,
                  const std::uint16_t* source16, std::int32_t sourceStride16,
                  const std::uint8_t* source8, std::int32_t sourceStride8, NazoWriter& writer16,
                  NazoWriter& writer8) override {
        if (subsampleThreshold_ >= noAdaptation) {
            r16_.drawRows(address16, stride16, width, rows, source16, sourceStride16, writer16);
            r8_.drawRows(address8, stride8, width, rows, source8, sourceStride8, writer8);
            return;
        }
        if (rows <= 0 || stride16 <= 0)
            return;
        for (std::int32_t column = 0; column < width; column += chunk) {
            const std::int32_t n = std::min(chunk, width - column);
            for (std::int32_t row = 0; row < rows;) {
                const std::uint32_t a16 = rowAddress(address16, stride16, row, 2 * column);
                const std::uint32_t a8 = rowAddress(address8, stride8, row, column);
                const std::uint16_t* s16 = source16 + std::int64_t{sourceStride16} * row + column;
                const std::uint8_t* s8 = source8 + std::int64_t{sourceStride8} * row + column;
                const std::int32_t cost = cost16(a16, n, s16, writer16);
                if (!above(cost, n, blankThreshold_)) {
                    if (above(cost, n, subsampleThreshold_))
                        r411_.drawSpan(a8, n, s8, writer8);
                    else
                        r8_.drawSpan(a8, n, s8, writer8);
                    ++row;
                    continue;
                }
                if (!lineCopy_ || !above(cost, n, copyThreshold_)) {
                    blankResidual(a8, n, s8, writer8);
                    ++row;
                    continue;
                }
                if (row + 1 == rows) {
                    blankResidual(a8, n, s8, writer8);
                    break;
                }
                copyDown(a16, stride16, n, s16, writer16);
                blankResidual(a8, n, s8, writer8);
                blankResidual(rowAddress(address8, stride8, row + 1, column), n, s8 + sourceStride8,
                              writer8);
                row += 2;
            }
        }
    }

private:
    // The tests' view of its state.
    friend struct AdaptiveRenderModeTestAccess;

    static constexpr std::int32_t chunk = 256;
    // Thresholds this high (quality 255) leave both planes to their full renderers.
    static constexpr std::int32_t noAdaptation = 24000;

    static std::uint32_t rowAddress(std::uint32_t base, std::int32_t stride, std::int32_t row,
                                    std::int32_t offset) {
        return static_cast<std::uint32_t>(std::int64_t{base} + std::int64_t{stride} * row +
                                          offset) &
               deviceAddressMask;
    }
    // Above the threshold's bytes per 8000 samples, for n samples.
    static bool above(std::int32_t cost, std::int32_t n, std::int32_t threshold) {
        return cost > std::int64_t{n} * threshold / 8000;
    }
    // What the 16-bit chunk cost beyond one command header (-6 when nothing was sent).
    std::int32_t cost16(std::uint32_t address, std::int32_t n, const std::uint16_t* source,
                        NazoWriter& writer) {
        const auto before = static_cast<std::uint32_t>(writer.totalBytes());
        r16_.drawSpan(address, n, source, writer);
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(writer.totalBytes()) - before) -
               static_cast<std::int32_t>(commandHeaderSize);
    }

    // Makes the next row's chunk a copy of the window R16 just drew, and draws the rest of the
    // chunk from this row's source there.
    void copyDown(std::uint32_t a16, std::int32_t stride16, std::int32_t n,
                  const std::uint16_t* s16, NazoWriter& writer) {
        const std::int32_t count = r16_.lastCount();
        if (count <= 0)
            return;
        const auto window = static_cast<std::uint32_t>(r16_.lastAddress());
        const auto down = static_cast<std::uint32_t>(stride16);
        Copy::copyRowDown(cache_, (window + down) & deviceAddressMask, window, count, writer);
        const std::int32_t before =
            static_cast<std::int32_t>((window - a16) & deviceAddressMask) / 2;
        if (before > 0)
            r16_.drawSpan((a16 + down) & deviceAddressMask, before, s16, writer);
        const std::int32_t after = before + count;
        if (after < n)
            r16_.drawSpan((window + 2 * static_cast<std::uint32_t>(count) + down) &
                              deviceAddressMask,
                          n - after, s16 + after, writer);
    }

    // Sets the 8-bit chunk to 0x94 from the first sample whose cache is neither 0x94 nor the
    // source's value.
    void blankResidual(std::uint32_t address, std::int32_t count, const std::uint8_t* source,
                       NazoWriter& writer) {
        std::int32_t i = 0;
        while (i < count && cache_[address + static_cast<std::uint32_t>(i)] == blankedLowBits)
            ++i;
        while (i < count && cache_[address + static_cast<std::uint32_t>(i)] == source[i])
            ++i;
        if (i == count)
            return;
        const std::int32_t k = count - i;
        std::memset(cache_ + address + static_cast<std::uint32_t>(i), blankedLowBits,
                    static_cast<std::size_t>(k));
        std::uint8_t* const start = writer.reserve();
        std::uint8_t* p =
            putHeader(start, opRunLength8, address + static_cast<std::uint32_t>(i), k);
        p[0] = countByte(k);
        p[1] = blankedLowBits;
        writer.commit(commandHeaderSize + 2);
    }

    std::uint8_t* cache_;
    R16 r16_;
    R8 r8_;
    R411 r411_;
    std::int32_t subsampleThreshold_ = 99000;
    std::int32_t blankThreshold_ = 99000;
    std::int32_t copyThreshold_ = 99000;
    bool lineCopy_ = true;
};

template <class T> using TopTail = TopTailCacheRenderer<T, DiffRenderer<T>, 1, 256>;

using AdaptiveRenderModePirra =
    AdaptiveRenderMode<TopTail<std::uint16_t>, TopTail<std::uint8_t>,
                       TopTailCacheRenderer<std::uint8_t, DiffRenderer411, 0, 256>,
                       CopyHelperPirra<std::uint16_t>>;
template <int Sync>
using AdaptiveRenderModeDunmo = AdaptiveRenderMode<
    TopTailCacheRenderer<std::uint16_t, DiffRendererDunmo<std::uint16_t, 1, Sync>, 1, 256>,
    TopTailCacheRenderer<std::uint8_t, DiffRendererDunmo<std::uint8_t, 1, Sync>, 1, 256>,
    TopTailCacheRenderer<std::uint8_t, DiffRenderer411Dunmo<Sync, 0>, 0, 256>,
    CopyHelper<std::uint16_t>>;

} // namespace vx::nazo
