// The pixel copy factory, the copy function objects and the region and sampling rules of both
// copies, on the examples that pin them down.
#include "core/pixel/copy/DefaultPixelCopyInt.h"
#include "core/pixel/copy/GenericPixelCopy.h"
#include "core/pixel/copy/PixelCopyFactory.h"
#include "core/pixel/format/CopyRect.h"
#include "core/pixel/tests/PixelTypeNames.h"
#include "core/sys/assert/AssertRecorder.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace vx::sys {
namespace {

using namespace pixel;
using geometry::RectL;
using geometry::Transform;
using namespace pixel::names;

// Errors arrive as a thrown const char*, and only that type is caught. An exception of another
// type leaves the helper and fails the calling test.
std::string creationError(const char* source, const char* destination, const Transform& t) {
    try {
        createPixelCopyFunction(source, destination, t);
    } catch (const char* text) {
        return text;
    }
    return "created";
}

template <class Function> bool isA(const PixelCopyFunction& f) {
    return dynamic_cast<const Function*>(&f) != nullptr;
}

TEST(PixelCopyFactory, ChoosesTheUnscaledCopyOnlyForUnitScaleWithoutTurns) {
    const os::testing::ScopedSystemRoot root;
    assertion::AssertRecorder asserts;
    using Unscaled = DefaultPixelCopyInt<&CopyRect<Xrgb, Xrgb>>;
    using Scaled = GenericPixelCopy<Xrgb, Xrgb>;
    struct Case {
        Transform transform;
        bool unscaled;
    };
    // A scale of 1.000009 still counts as one, while 1.00001 does not, and one axis off is enough
    // to need the scaled copy. The translation has no say, even a fractional one such as 12.5. A
    // mirror and a quarter turn keep the size of a pixel, yet a source row no longer lands as a
    // row in the same direction.
    const Case cases[] = {
        {Transform::identity(), true},
        {{1, 0, 12.5, 0, 1, -7}, true},
        {{1.000009, 0, 0, 0, 1.000009, 0}, true},
        {{1.00002, 0, 0, 0, 1, 0}, false},
        {{1.00001, 0, 0, 0, 1, 0}, false},
        {{2, 0, 0, 0, 1, 0}, false},
        {{-1, 0, 0, 0, 1, 0}, false},
        {{0, -1, 0, 1, 0, 0}, false},
        // A turn by another angle keeps no axis: every pixel goes through the inverse.
        {{0.8, -0.6, 0, 0.6, 0.8, 0}, false},
    };
    for (const Case& c : cases) {
        const auto f = createPixelCopyFunction("XRGB", "NM32", c.transform);
        EXPECT_EQ(c.unscaled, isA<Unscaled>(*f)) << c.transform;
        EXPECT_EQ(!c.unscaled, isA<Scaled>(*f)) << c.transform;
    }
    // The count covers the whole loop, so the other cases must raise no assertion. The last one
    // raises its assertion and still yields a scaled copy.
    EXPECT_EQ(asserts.count(), 1u) << "the turn by another angle does not decompose";
    EXPECT_TRUE((isA<DefaultPixelCopyInt<&CopyRect<Xrgb, P565>>>(
        *createPixelCopyFunction("NM32", "NM16", Transform::identity()))));
    // Both codes belong to Xbgr, so this is a same-type copy although the texts differ.
    EXPECT_TRUE((isA<DefaultPixelCopyInt<&CopyRect<Xbgr, Xbgr>>>(
        *createPixelCopyFunction("ABGR", "XBGR", Transform::identity()))));
}

TEST(PixelCopyFactory, RefusesBadTransformsBeforeLookingAtFormats) {
    const os::testing::ScopedSystemRoot root;
    assertion::AssertRecorder asserts;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* source;
        const char* destination;
        Transform transform;
        const char* error;
    };
    // The errors show the order of the checks: a zero transform with two unknown codes reports the
    // transform, and two unknown codes with a good transform report the source. YUV formats are
    // accepted as sources but refused as destinations, and codes are case-sensitive, so "nm32" is
    // unknown.
    const Case cases[] = {
        {"XRGB", "NM16", {0, 0, 0, 0, 1, 0}, "Bad transform"},
        {"ukwn", "UKWN", {0, 0, 0, 0, 0, 0}, "Bad transform"},
        {"XRGB", "NM16", {1, 1, 0, 1, 1, 0}, "Bad transform"},
        {"XRGB", "NM16", {nan, 0, 0, 0, 1, 0}, "Bad transform"},
        {"XRGB", "NM16", {1, 0, std::numeric_limits<double>::infinity(), 0, 1, 0}, "Bad transform"},
        {"nm32", "NM16", Transform::identity(), "Unsupported source format"},
        {"UKWN", "UKWN", Transform::identity(), "Unsupported source format"},
        {"YUY2", "IYUV", Transform::identity(), "Unsupported destination format"},
        {"NM32", "YV12", {2, 0, 0, 0, 2, 0}, "Unsupported destination format"},
        {"NM32", "YUY2", Transform::identity(), "Unsupported destination format"},
        {"YUY2", "NM32", Transform::identity(), "created"},
        {"IYUV", "NM32", Transform::identity(), "created"},
        {"YV12", "NM32", Transform::identity(), "created"},
        {"JRCT", "JRCT", Transform::identity(), "created"},
        {"NM08", "NM08", {-1, 0, 0, 0, 1, 0}, "created"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.error, creationError(c.source, c.destination, c.transform))
            << c.source << " to " << c.destination << ", " << c.transform;
    // The shear's determinant is 1 × 1 - 1 × 1 = 0 although none of its four factors is zero. It
    // alone raises an assertion; the transforms with a zero scale, a NaN or an infinity are
    // refused without one.
    EXPECT_EQ(asserts.count(), 1u) << "the singular shear does not decompose";
}

TEST(PixelCopyFunction, KeepsTheRequestAndItsInverse) {
    struct Case {
        Transform forward;
        Transform inverse;
    };
    // The turn sends (x, y) to (10 - y, x), so the way back is x = y' and y = 10 - x'. The mirror
    // undoes itself, since 99 - (99 - x) = x.
    const Case cases[] = {
        {Transform::identity(), Transform::identity()},
        {{1, 0, 12, 0, 1, -7}, {1, 0, -12, 0, 1, 7}},
        {{2, 0, 0, 0, 0.5, 0}, {0.5, 0, 0, 0, 2, 0}},
        {{0, -1, 10, 1, 0, 0}, {0, 1, 0, -1, 0, 10}},
        {{-1, 0, 99, 0, 1, 0}, {-1, 0, 99, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        PixelCopyParams params{c.forward, "XRGB", "NM16"};
        const auto f = createPixelCopyFunction(params);
        // Changing the caller's params after creation must not reach the function, which has to
        // hold its own copy.
        params.transform = Transform::scaling(3, 3);
        EXPECT_TRUE(Transform::equals(c.forward, f->params().transform));
        EXPECT_TRUE(Transform::equals(c.inverse, f->inverse())) << f->inverse();
        EXPECT_EQ(FourCC("XRGB"), f->params().source);
        EXPECT_EQ(FourCC("NM16"), f->params().destination);
    }
}

// 32-bit buffers whose pixels are their own coordinates: source pixel (x, y) holds
// 0x100 × y + x + 1, so that a destination pixel names the source pixel it took (0 untouched).
struct CopyFixture {
    CopyFixture(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t width,
                std::int32_t height)
        : sourcePixels(static_cast<std::size_t>(sourceWidth * sourceHeight)),
          destinationPixels(static_cast<std::size_t>(width * height)) {
        // The low byte has to hold x + 1, so a source can be at most 255 columns wide before the
        // column spills into the row. Adding 1 keeps pixel (0, 0) apart from the zero of an
        // untouched one.
        for (std::int32_t y = 0; y < sourceHeight; ++y)
            for (std::int32_t x = 0; x < sourceWidth; ++x)
                sourcePixels[static_cast<std::size_t>(y * sourceWidth + x)] =
                    static_cast<std::uint32_t>(0x100 * y + x + 1);
        // The frames point into the vectors, with the pitch in bytes, four for each pixel. A
        // copied fixture would still point at the pixels of the one it came from.
        source = {reinterpret_cast<const std::uint8_t*>(sourcePixels.data()), 4 * sourceWidth,
                  sourceWidth, sourceHeight, "XRGB"};
        destination = {reinterpret_cast<std::uint8_t*>(destinationPixels.data()), 4 * width, width,
                       height, "XRGB"};
    }

    void copy(const Transform& t, RectL request, CopyOrigin origin = {}) {
        createPixelCopyFunction("XRGB", "XRGB", t)->copy(source, destination, request, origin);
    }
    // The source pixel that destination pixel (x, y) took, as "x,y", or "-" when untouched.
    std::string taken(std::int32_t x, std::int32_t y) const {
        const std::uint32_t p =
            destinationPixels[static_cast<std::size_t>(y * destination.width + x)];
        if (p == 0)
            return "-";
        // Undoes the encoding of the constructor: 0x103 has the low byte 3 and the high part 1,
        // which reads as "2,1".
        return std::to_string((p & 0xFF) - 1) + "," + std::to_string(p >> 8);
    }
    std::string row(std::int32_t y) const {
        std::string text;
        for (std::int32_t x = 0; x < destination.width; ++x)
            text += (x ? " " : "") + taken(x, y);
        return text;
    }

    std::vector<std::uint32_t> sourcePixels;
    std::vector<std::uint32_t> destinationPixels;
    ConstFrameBuffer source;
    FrameBuffer destination;
};

// A destination pixel takes a sample only if its whole area, mapped back, lies over the image; one
// that is partly outside stays untouched. The sample is the source pixel at the lowest corner of
// that area, not at its centre: at scale 0.5, column 1 covers 2 to 4 and takes source column 2.
TEST(ScaledPixelCopy, SamplesTheSourcePixelUnderEachDestinationPixel) {
    struct Case {
        const char* name;
        Transform transform;
        RectL request;
        CopyOrigin origin;
        std::int32_t row;
        const char* expected;
    };
    const RectL all{0, 0, 12, 8};
    // At scale 1.5, column 2 covers 1.33 to 2 and takes source column 1. At scale 1.3 moved by
    // 0.4, column 0 covers -0.31 to 0.46 and stays untouched, as does column 10, which covers 7.38
    // to 8.15 of 8 columns. Mirrored, column 0 covers 7.5 to 8 and takes 7. At scale 0.5 moved by
    // 0.000008, column 0 starts at -0.000016 and still takes 0, while column 1 starts at 1.999984
    // and takes 1, not 2.
    const Case cases[] = {
        {"scale 2",
         {2, 0, 0, 0, 2, 0},
         all,
         {},
         3,
         "0,1 0,1 1,1 1,1 2,1 2,1 3,1 3,1 4,1 4,1 5,1 5,1"},
        {"scale 0.5", {0.5, 0, 0, 0, 0.5, 0}, all, {}, 2, "0,4 2,4 4,4 6,4 - - - - - - - -"},
        {"scale 0.5 below the image",
         {0.5, 0, 0, 0, 0.5, 0},
         all,
         {},
         3,
         "- - - - - - - - - - - -"},
        {"scale 1.5",
         {1.5, 0, 0, 0, 1.5, 0},
         all,
         {},
         0,
         "0,0 0,0 1,0 2,0 2,0 3,0 4,0 4,0 5,0 6,0 6,0 7,0"},
        {"mirrored",
         {-2, 0, 16, 0, 2, 0},
         all,
         {},
         0,
         "7,0 7,0 6,0 6,0 5,0 5,0 4,0 4,0 3,0 3,0 2,0 2,0"},
        {"scale 1.3 moved by (0.4, 0.2), first row",
         {1.3, 0, 0.4, 0, 1.3, 0.2},
         all,
         {},
         0,
         "- - - - - - - - - - - -"},
        {"scale 1.3 moved by (0.4, 0.2)",
         {1.3, 0, 0.4, 0, 1.3, 0.2},
         all,
         {},
         4,
         "- 0,2 1,2 2,2 2,2 3,2 4,2 5,2 5,2 6,2 - -"},
        {"scale 1.3 moved by (0.4, 0.2), last row",
         {1.3, 0, 0.4, 0, 1.3, 0.2},
         all,
         {},
         7,
         "- 0,5 1,5 2,5 2,5 3,5 4,5 5,5 5,5 6,5 - -"},
        {"scale 2 with origin (2, 1)",
         {2, 0, 0, 0, 2, 0},
         all,
         {2, 1},
         1,
         "1,1 1,1 2,1 2,1 3,1 3,1 4,1 4,1 5,1 5,1 6,1 6,1"},
        {"quarter turn", {0, -1, 6, 1, 0, 0}, all, {}, 2, "2,5 2,4 2,3 2,2 2,1 2,0 - - - - - -"},
        {"transposition", {0, 1, 0, 1, 0, 0}, all, {}, 3, "3,0 3,1 3,2 3,3 3,4 3,5 - - - - - -"},
        {"scale 2 moved by (3, 1), row 0",
         {2, 0, 3, 0, 2, 1},
         all,
         {},
         0,
         "- - - - - - - - - - - -"},
        {"scale 2 moved by (3, 1)",
         {2, 0, 3, 0, 2, 1},
         all,
         {},
         1,
         "- - - 0,0 0,0 1,0 1,0 2,0 2,0 3,0 3,0 4,0"},
        {"request (1, 1, 3, 2)",
         {2, 0, 0, 0, 2, 0},
         {1, 1, 3, 2},
         {},
         2,
         "- 0,1 1,1 1,1 - - - - - - - -"},
        {"request (-2, -2, 4, 4)",
         {2, 0, 0, 0, 2, 0},
         {-2, -2, 4, 4},
         {},
         1,
         "0,0 0,0 - - - - - - - - - -"},
        {"empty request", {2, 0, 0, 0, 2, 0}, {0, 0, 0, 8}, {}, 0, "- - - - - - - - - - - -"},
        {"inverted request", {2, 0, 0, 0, 2, 0}, {5, 5, -3, -3}, {}, 4, "- - - - - - - - - - - -"},
        // An image edge within the tolerance of a whole pixel counts as lying on it, and its
        // sample stays inside the source.
        {"image edge just right of column 0",
         {0.5, 0, 0.000008, 0, 0.5, 0},
         all,
         {},
         0,
         "0,0 1,0 3,0 5,0 - - - - - - - -"},
        {"mirrored, image edge just left of column 0",
         {-0.5, 0, 3.999992, 0, 0.5, 0},
         all,
         {},
         0,
         "5,0 3,0 1,0 0,0 - - - - - - - -"},
    };
    for (const Case& c : cases) {
        // A new fixture for each case starts with a zeroed destination, so "-" means untouched by
        // this very copy.
        CopyFixture f(8, 6, 12, 8);
        f.copy(c.transform, c.request, c.origin);
        EXPECT_EQ(c.expected, f.row(c.row)) << c.name;
    }
}

TEST(UnscaledPixelCopy, PlacesTheSourceBlockThroughTheTransform) {
    struct Case {
        const char* name;
        std::int32_t sourceWidth, sourceHeight, width, height;
        Transform transform;
        RectL request;
        CopyOrigin origin;
        std::int32_t row;
        const char* expected;
    };
    // For whole translations, destination column x takes source column x + origin - translation:
    // origin 2 brings source column 2 to column 0, and translation 2 brings source column 0 to
    // column 2. With translation 0.5, column 1 maps back to 0.5 and takes source column 1; with
    // -0.5, column 0 also maps back to 0.5 and takes 1. The scale 1.000005 is close enough to one
    // to copy column for column.
    const Case cases[] = {
        {"source narrower than the request",
         3,
         4,
         5,
         2,
         Transform::identity(),
         {0, 0, 5, 2},
         {},
         1,
         "0,1 1,1 2,1 - -"},
        {"origin (2, 1)",
         6,
         4,
         3,
         2,
         Transform::identity(),
         {0, 0, 3, 2},
         {2, 1},
         0,
         "2,1 3,1 4,1"},
        {"origin (-2, 0)",
         6,
         2,
         5,
         1,
         Transform::identity(),
         {0, 0, 5, 1},
         {-2, 0},
         0,
         "- - 0,0 1,0 2,0"},
        {"translation (2, 0)",
         6,
         2,
         5,
         1,
         {1, 0, 2, 0, 1, 0},
         {0, 0, 5, 1},
         {},
         0,
         "- - 0,0 1,0 2,0"},
        {"request before the translated image",
         6,
         2,
         5,
         1,
         {1, 0, 2, 0, 1, 0},
         {0, 0, 2, 1},
         {},
         0,
         "- - - - -"},
        {"request partly left of the destination",
         6,
         2,
         4,
         1,
         Transform::identity(),
         {-5, 0, 7, 1},
         {},
         0,
         "0,0 1,0 - -"},
        {"request outside the destination",
         6,
         2,
         4,
         1,
         Transform::identity(),
         {4, 0, 3, 1},
         {},
         0,
         "- - - -"},
        {"scale 1.000005",
         6,
         2,
         6,
         1,
         {1.000005, 0, 0, 0, 1.000005, 0},
         {0, 0, 6, 1},
         {},
         0,
         "0,0 1,0 2,0 3,0 4,0 5,0"},
        // Half a pixel off: the block would start one column before the request (or before the
        // destination); that column is dropped instead of being written outside.
        {"translation (0.5, 0)",
         6,
         1,
         4,
         1,
         {1, 0, 0.5, 0, 1, 0},
         {1, 0, 3, 1},
         {},
         0,
         "- 1,0 2,0 3,0"},
        {"translation (-0.5, 0) at the left edge",
         6,
         1,
         4,
         1,
         {1, 0, -0.5, 0, 1, 0},
         {0, 0, 4, 1},
         {},
         0,
         "1,0 2,0 3,0 4,0"},
    };
    for (const Case& c : cases) {
        CopyFixture f(c.sourceWidth, c.sourceHeight, c.width, c.height);
        f.copy(c.transform, c.request, c.origin);
        EXPECT_EQ(c.expected, f.row(c.row)) << c.name;
    }
}

TEST(UnscaledPixelCopy, WritesNothingForEmptyBuffers) {
    CopyFixture f(4, 4, 4, 4);
    // One function object serves both copies below, since the sizes come with the buffers of each
    // call and not at creation.
    const auto copy = createPixelCopyFunction("XRGB", "XRGB", Transform::identity());
    ConstFrameBuffer emptySource = f.source;
    // Only the size is emptied, here and for the destination below. The data pointers still lead
    // to real pixels, so a copy that ignored the size would leave marks that row() shows.
    emptySource.width = 0;
    copy->copy(emptySource, f.destination, {0, 0, 4, 4});
    FrameBuffer emptyDestination = f.destination;
    emptyDestination.height = 0;
    copy->copy(f.source, emptyDestination, {0, 0, 4, 4});
    for (std::int32_t y = 0; y < 4; ++y)
        EXPECT_EQ("- - - -", f.row(y));
}

TEST(PixelCopy, ConvertsThePartsExamples) {
    // 565 white into XRGB through the scaled copy; XRGB white into NM30; 565 into 323 gives 0.
    std::uint16_t white565 = 0xFFFF;
    // Starts with a non-zero top byte, so the zero there after the first copy shows that the
    // scaled copy writes all four bytes.
    std::uint32_t out = 0xDEADBEEF;
    const ConstFrameBuffer s565{reinterpret_cast<const std::uint8_t*>(&white565), 2, 1, 1, "NM16"};
    FrameBuffer d32{reinterpret_cast<std::uint8_t*>(&out), 4, 1, 1, "XRGB"};
    // The transform 1 - x maps the single column onto itself, so the copy still hits the pixel
    // while the mirror forces the scaled strategy.
    createPixelCopyFunction("NM16", "XRGB", {-1, 0, 1, 0, 1, 0})->copy(s565, d32, {0, 0, 1, 1});
    // White loses its low bits in 565 and they are not filled in again: 31 × 8 = 248 and 63 × 4 =
    // 252.
    EXPECT_EQ(0x00F8FCF8u, out);

    std::uint32_t white = 0xFFFFFFFF;
    const ConstFrameBuffer s32{reinterpret_cast<const std::uint8_t*>(&white), 4, 1, 1, "XRGB"};
    d32.format = "NM30";
    createPixelCopyFunction("XRGB", "NM30", {-1, 0, 1, 0, 1, 0})->copy(s32, d32, {0, 0, 1, 1});
    // Each 10-bit channel is full at 1023, and the top two bits are 0.
    EXPECT_EQ(0x3FFFFFFFu, out);
    createPixelCopyFunction("XRGB", "XRGB", {-1, 0, 1, 0, 1, 0})->copy(s32, d32, {0, 0, 1, 1});
    // Equal types copy the stored bits, so the top byte 0xFF arrives; a trip through Rgb would
    // clear it.
    EXPECT_EQ(0xFFFFFFFFu, out);

    // A non-zero start proves that the 0 was written and not left over, so it is set again before
    // the scaled run.
    std::uint8_t residual = 0x5A;
    FrameBuffer d8{&residual, 1, 1, 1, "NM08"};
    createPixelCopyFunction("NM16", "NM08", Transform::identity())->copy(s565, d8, {0, 0, 1, 1});
    EXPECT_EQ(0, residual);
    residual = 0x5A;
    // At scale 2 the destination pixel covers 0 to 0.5 of the source, which lies within its single
    // pixel.
    createPixelCopyFunction("NM16", "NM08", {2, 0, 0, 0, 2, 0})->copy(s565, d8, {0, 0, 1, 1});
    EXPECT_EQ(0, residual);

    // A transform sample with Y = 300 and no differences is white in an 8-bit destination.
    const std::int16_t planes[] = {300, 0, 0};
    // A pitch of 2 bytes and a height of 1 make each plane one value long, so the three array
    // elements are the three planes.
    const ConstFrameBuffer rct{reinterpret_cast<const std::uint8_t*>(planes), 2, 1, 1, "JRCT"};
    d32.format = "XRGB";
    createPixelCopyFunction("JRCT", "XRGB", {-1, 0, 1, 0, 1, 0})->copy(rct, d32, {0, 0, 1, 1});
    // With both differences 0, each channel comes out as 300 and clamps to 255. The top byte is
    // written as 0.
    EXPECT_EQ(0x00FFFFFFu, out);
}

} // namespace
} // namespace vx::sys
