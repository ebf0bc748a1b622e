// Every pair of pixel types through the unscaled and the scaled copy, against a per-pixel
// reference that reads each destination pixel through the inverse transform.
#include "core/pixel/copy/DefaultPixelCopyInt.h"
#include "core/pixel/copy/GenericPixelCopy.h"
#include "core/pixel/copy/PixelCopyFactory.h"
#include "core/pixel/copy/PixelTypeLists.h"
#include "core/pixel/format/CopyRect.h"
#include "core/pixel/tests/CopyTestSupport.h"
#include "core/pixel/tests/KernelTestSupport.h"
#include "core/sys/cpu/CpuFeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace vx::sys {
namespace {

using namespace pixel;
using geometry::RectL;
using geometry::Transform;
using vx::sys::test::BorderedDestination;
using vx::sys::test::ForcedPath;
using vx::sys::test::GuardedSource;
using vx::sys::test::Path;

enum class Strategy { Unscaled, Scaled };

// The colour channels of a YUV source pixel.
struct Yuv {
    int y, u, v;
};

// A planar type has an address for each channel. The packed type shares four bytes between two
// pixels, luma in bytes 0 and 2 and chroma in bytes 1 and 3, so pixel 5 takes its luma from byte 2
// of its group.
template <class Src> Yuv yuvOf(const ConstFrameBuffer& s, std::int32_t x, std::int32_t y) {
    if constexpr (is420Type<Src>) {
        return {*Src::lumaAddress(s, x, y), *Src::uAddress(s, x, y), *Src::vAddress(s, x, y)};
    } else {
        const std::uint8_t* g = Src::groupAddress(s, x, y);
        return {g[(x & 1) ? 2 : 0], g[1], g[3]};
    }
}

// Keeps the stored value without a trip through Rgb, so bits that an 8-bit colour cannot carry
// survive. RCT samples lie in separate planes and need the sample accessors; a packed pixel is one
// run of bytes.
template <class T>
void copyStored(const ConstFrameBuffer& s, std::int32_t sx, std::int32_t sy, const FrameBuffer& d,
                std::int32_t dx, std::int32_t dy) {
    if constexpr (isRctType<T>)
        T::writeSample(d, dx, dy, T::readSample(s, sx, sy));
    else
        std::memcpy(T::pixelAddress(d, dx, dy), T::pixelAddress(s, sx, sy), T::bytesPerPixel);
}

// What destination pixel (dx, dy) becomes from source pixel (sx, sy), written into `e`, a frame
// over a copy of the destination's memory as it was before the copy.
template <class Src, class Dst>
void writeReference(Strategy strategy, const ConstFrameBuffer& s, std::int32_t sx, std::int32_t sy,
                    const FrameBuffer& e, std::int32_t dx, std::int32_t dy) {
    constexpr bool yuvSource = is420Type<Src> || isYuyvType<Src>;
    if constexpr (std::is_same_v<Src, Dst>) {
        copyStored<Src>(s, sx, sy, e, dx, dy);
        return;
    } else if constexpr (areComplementary<Src, Dst>) {
        // The two types share no colour bits, so the result does not depend on the source: 565
        // white reads as (248, 252, 248), and the low bits that 323 stores are all clear in it.
        std::memset(Dst::pixelAddress(e, dx, dy), 0, Dst::bytesPerPixel);
        return;
    } else {
        if (strategy == Strategy::Unscaled) {
            // The rectangle converters that hand whole rows to kernels or keep bits.
            if constexpr (yuvSource && isPackedOf<Dst, PixType565Base>) {
                const Yuv c = yuvOf<Src>(s, sx, sy);
                const Rgb rgb = cpuHasSse2 ? yuvToRgbTwoStage(c.y, c.u, c.v)
                                           : yuvToRgbSingleShift(c.y, c.u, c.v);
                Dst::store(Dst::pixelAddress(e, dx, dy), pack565(rgb));
                return;
            } else if constexpr (yuvSource && isRctType<Dst>) {
                const Yuv c = yuvOf<Src>(s, sx, sy);
                Dst::writeSample(e, dx, dy,
                                 {yuvToRctLuma(c.y, c.u, c.v), yuvToRctRedDifference(c.u, c.v),
                                  yuvToRctBlueDifference(c.u, c.v)});
                return;
            } else if constexpr (isPackedOf<Src, PixTypeRgbBase> &&
                                 isPackedOf<Dst, PixTypeXrgbBase>) {
                // Only three bytes are written. The fourth keeps what the destination held before
                // the copy, so `e` has to start out with the old memory.
                std::memcpy(Dst::pixelAddress(e, dx, dy), Src::pixelAddress(s, sx, sy), 3);
                return;
            } else if constexpr (isPackedOf<Src, PixTypeRgb30Base> && isRctType<Dst>) {
                // Works on the full 10-bit channels; going through Rgb would drop the low two bits
                // of each before the transform.
                const auto c =
                    PixTypeRgb30Base::toChannels10(Src::load(Src::pixelAddress(s, sx, sy)));
                Dst::writeSample(e, dx, dy, rctForward(c.r, c.g, c.b));
                return;
            } else if constexpr (isRctType<Src> && isPackedOf<Dst, PixTypeRgb30Base>) {
                const RctChannels c = rctInverse(Src::readSample(s, sx, sy), 1023);
                Dst::store(Dst::pixelAddress(e, dx, dy),
                           PixTypeRgb30Base::fromChannels10({c.r, c.g, c.b}));
                return;
            }
        }
        // The remaining pairs meet in an 8-bit Rgb, whatever precision the source has. For the
        // scaled copy this holds even for the pairs treated specially above.
        Dst::writePixel(e, dx, dy, Src::readPixel(s, sx, sy));
    }
}

struct CopyCase {
    const char* name;
    Strategy strategy;
    Transform transform;
    // Added to a destination pixel's coordinates before the transform is undone: with origin (1,
    // 2), destination pixel (0, 0) stands for the point (1, 2).
    CopyOrigin origin;
    RectL request;
};

// The source pixel behind destination pixel (x, y), or none when the copy leaves it alone.
std::optional<std::pair<std::int32_t, std::int32_t>>
referenceSample(const CopyCase& c, std::int32_t sourceWidth, std::int32_t sourceHeight,
                std::int32_t x, std::int32_t y) {
    const RectL& r = c.request;
    if (x < r.x || y < r.y || x >= r.x + r.width || y >= r.y + r.height)
        return std::nullopt;
    const double tx = x + c.origin.x, ty = y + c.origin.y;
    std::int32_t sx, sy;
    if (c.strategy == Strategy::Unscaled) {
        // The cast drops any fraction, so the unscaled cases have to translate by whole pixels.
        // With translation (5, -2) and origin (1, 2), pixel (4, 0) takes source pixel (0, 4), and
        // columns 0 to 3 get a negative sx and stay untouched.
        sx = static_cast<std::int32_t>(tx - c.transform.tx);
        sy = static_cast<std::int32_t>(ty - c.transform.ty);
        if (sx < 0 || sy < 0 || sx >= sourceWidth || sy >= sourceHeight)
            return std::nullopt;
        return std::make_pair(sx, sy);
    }
    const Transform inverse = Transform::inverse(c.transform);
    const geometry::Point p = Transform::apply(inverse, {tx, ty});
    // The pixel's opposite corner is mapped too, which gives the source area it covers. Two
    // corners are enough because the scaled cases keep edges parallel to the axes.
    const geometry::Point q = Transform::apply(inverse, {tx + 1, ty + 1});
    // A mirror or a turn can swap the corners. In the mirrored case column 1, moved to 3 by the
    // origin, maps to 12 and 10.67, so u0 is 10.67 and source column 10 is taken.
    const double u0 = std::min(p.x, q.x), u1 = std::max(p.x, q.x);
    const double v0 = std::min(p.y, q.y), v1 = std::max(p.y, q.y);
    // A pixel only partly over the image stays untouched; the slack absorbs rounding in the
    // inverse. In the mirrored case column 0 covers 12 to 13.33 of 13 columns and is left alone.
    if (u0 < -1e-9 || v0 < -1e-9 || u1 > sourceWidth + 1e-9 || v1 > sourceHeight + 1e-9)
        return std::nullopt;
    // The nudge keeps a coordinate that rounding left just under a whole number, such as
    // 2.9999999, from falling into the pixel before it.
    return std::make_pair(static_cast<std::int32_t>(std::floor(u0 + 1e-5)),
                          static_cast<std::int32_t>(std::floor(v0 + 1e-5)));
}

template <class Src, class Dst> std::string pairName() {
    return Src::fourCCs[0].text() + " to " + Dst::fourCCs[0].text();
}

template <class Src, class Dst> void checkPair(const CopyCase& c) {
    SCOPED_TRACE((pairName<Src, Dst>() + ", " + c.name));
    constexpr std::int32_t sourceWidth = 13, sourceHeight = 9;
    constexpr std::int32_t destinationWidth = 21, destinationHeight = 15;
    const GuardedSource<Src> source(sourceWidth, sourceHeight, 4, 17);
    BorderedDestination<Dst> destination(destinationWidth, destinationHeight);

    // Has to be taken before the copy runs: the border and the pixels the reference skips keep
    // these old bytes, so a stray write shows up as a mismatch.
    std::vector<std::uint8_t> expected = destination.memory();
    const FrameBuffer expectedFrame = destination.frameIn(expected);
    for (std::int32_t y = 0; y < destinationHeight; ++y)
        for (std::int32_t x = 0; x < destinationWidth; ++x)
            if (const auto from = referenceSample(c, sourceWidth, sourceHeight, x, y))
                writeReference<Src, Dst>(c.strategy, source.frame(), from->first, from->second,
                                         expectedFrame, x, y);

    // Every code of the pair selects the class of the pair and strategy.
    for (const FourCC sourceCode : Src::fourCCs) {
        for (const FourCC destinationCode : Dst::fourCCs) {
            const auto function = createPixelCopyFunction(sourceCode, destinationCode, c.transform);
            using Unscaled = DefaultPixelCopyInt<&CopyRect<Src, Dst>>;
            using Scaled = GenericPixelCopy<Src, Dst>;
            // ASSERT_NE leaves checkPair on failure, so a wrong class is reported without running
            // its copy, and the next pair still gets its turn.
            if (c.strategy == Strategy::Unscaled)
                ASSERT_NE(nullptr, dynamic_cast<const Unscaled*>(function.get()));
            else
                ASSERT_NE(nullptr, dynamic_cast<const Scaled*>(function.get()));
        }
    }
    const auto function = createPixelCopyFunction(Src::fourCCs[0], Dst::fourCCs[0], c.transform);
    function->copy(source.frame(), destination.frame(), c.request, c.origin);

    const std::vector<std::uint8_t>& actual = destination.memory();
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < actual.size() && mismatches < 5; ++i) {
        if (actual[i] != expected[i]) {
            ++mismatches;
            // The offset counts from pixel (0, 0), so a negative one lies in the memory before the
            // frame.
            ADD_FAILURE() << "byte "
                          << (static_cast<std::ptrdiff_t>(i) -
                              (destination.frame().data - actual.data()))
                          << " from the first pixel: " << int{actual[i]} << ", expected "
                          << int{expected[i]};
        }
    }
}

// Only the types of the lists matter. The outer fold calls a lambda for each source type, and the
// inner fold pairs that type with each destination type, so the two packs are combined instead of
// expanded in step.
template <class F, class... Srcs, class... Dsts>
void forEachPair(F f, PixelTypeList<Srcs...>, PixelTypeList<Dsts...> destinations) {
    (
        [&]<class Src>() {
            ([&]<class Dst>() { f.template operator()<Src, Dst>(); }.template operator()<Dsts>(),
             ...);
        }.template operator()<Srcs>(),
        ...);
    (void)destinations;
}

// The six numbers of a transform are two rows, each ending in its translation: the quarter turn
// sends (x, y) to (12 - y, 1.5x - 2).
const CopyCase copyCases[] = {
    {"identity", Strategy::Unscaled, Transform::identity(), {}, {0, 0, 21, 15}},
    {"translation, origin and a request beyond the destination",
     Strategy::Unscaled,
     {1, 0, 5, 0, 1, -2},
     {1, 2},
     {-3, -1, 17, 30}},
    {"odd source columns and rows", Strategy::Unscaled, {1, 0, -3, 0, 1, -1}, {}, {1, 2, 9, 5}},
    {"scale 2 and 1.5 with a translation",
     Strategy::Scaled,
     {2, 0, 1, 0, 1.5, 0.5},
     {},
     {0, 0, 21, 15}},
    {"scale 0.75, mirrored across x",
     Strategy::Scaled,
     {-0.75, 0, 12, 0, 0.5, 1},
     {2, 0},
     {0, 0, 21, 15}},
    {"quarter turn at 1.5 and 1",
     Strategy::Scaled,
     {0, -1, 12, 1.5, 0, -2},
     {0, 1},
     {1, 0, 19, 14}},
};

void checkEveryPair() {
    for (const CopyCase& c : copyCases)
        forEachPair([&]<class Src, class Dst>() { checkPair<Src, Dst>(c); }, SourcePixelTypes{},
                    DestinationPixelTypes{});
}

TEST(PixelCopyPairs, EveryPairMatchesTheReferenceInsideTheGuardBorder) {
    checkEveryPair();
}

TEST(PixelCopyPairs, EveryPairMatchesTheReferenceOnTheScalarPath) {
    // Named so that it lives until checkEveryPair has returned; a temporary would be destroyed
    // before the first copy.
    const ForcedPath scalar(Path::Scalar);
    checkEveryPair();
}

} // namespace
} // namespace vx::sys
