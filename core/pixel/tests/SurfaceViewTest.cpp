// The surface factory and the translated, rotated and scaled views.
#include "core/pixel/surface/RawSurface.h"
#include "core/pixel/surface/RotateSurface.h"
#include "core/pixel/surface/StdScaledSurface.h"
#include "core/pixel/surface/SurfaceFactory.h"
#include "core/pixel/surface/TranslateSurface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vx::sys {

// Opens the private scale and step fields to the tests below. It stands in vx::sys, outside the
// unnamed namespace, because a type declared in there would be a different one from any that the
// surface class could name as a friend.
struct StdScaledSurfaceTestAccess {
    static double scaleX(const StdScaledSurface& object) { return object.scaleX_; }
    static double scaleY(const StdScaledSurface& object) { return object.scaleY_; }
    // 65536 divided by the scale factor, snapped down: how far one output pixel moves in the
    // pixels beneath, in 16.16 fixed point.
    static std::int64_t stepX(const StdScaledSurface& object) { return object.stepX_; }
    static std::int64_t stepY(const StdScaledSurface& object) { return object.stepY_; }
};
namespace {

using geometry::RectD;
using geometry::Rotation;
using geometry::Transform;

// An XRGB buffer whose pixel (x, y) holds 0x10000 × y + x + 1.
struct NumberedBuffer {
    NumberedBuffer(std::int32_t width, std::int32_t height)
        : pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x)
                pixels[static_cast<std::size_t>(y) * width + x] = number(x, y);
        // The frame borrows the memory of pixels, so that vector must not be resized afterwards,
        // and the frame of a copied NumberedBuffer would still point into the first one. The
        // stride counts bytes, four to a pixel.
        frame = {reinterpret_cast<const std::uint8_t*>(pixels.data()), 4 * width, width, height,
                 "XRGB"};
    }
    // The + 1 keeps pixel (0, 0) apart from a zeroed output word. The low 16 bits hold x + 1 for
    // widths up to 65535, so numbers stay unique; the widest buffer below has 40000. Pixel (2, 1)
    // holds 0x10003.
    static std::uint32_t number(std::int32_t x, std::int32_t y) {
        return static_cast<std::uint32_t>(0x10000 * y + x + 1);
    }

    std::vector<std::uint32_t> pixels;
    pixel::ConstFrameBuffer frame;
};

// The buffer pixel that target pixel (x, y) shows: scaled views sample the pixel under its
// top-left corner, so a point just inside that corner is mapped back through the transform.
std::uint32_t expectedPixel(const Transform& inverse, double x, double y) {
    // On a mirrored axis the exact corner lands on a pixel edge: with a flipped buffer of width 4,
    // target x = -4 maps to 4, outside the buffer, while -3.99 maps to 3.99 and floors to 3.
    const geometry::Point p = Transform::apply(inverse, {x + 0.01, y + 0.01});
    return NumberedBuffer::number(static_cast<std::int32_t>(std::floor(p.x)),
                                  static_cast<std::int32_t>(std::floor(p.y)));
}

// Reads the whole (integral) bounds and checks every pixel against expectedPixel.
void expectReadsThroughInverse(const Surface& surface) {
    // The casts cut fractions off, so a fractional size would leave out with room for fewer pixels
    // than the rectangle handed to readXrgb covers.
    const RectD b = surface.bounds();
    const auto w = static_cast<std::int32_t>(b.width), h = static_cast<std::int32_t>(b.height);
    // One word more than the request needs; it keeps its fill value unless the read runs past the
    // end, which the last check looks for.
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h + 1, 0xEEEEEEEE);
    surface.readXrgb(b, out.data());
    const Transform inverse = Transform::inverse(surface.transform());
    int failures = 0;
    // Both loops end after five mismatches, so a wrong mapping does not report each pixel of a
    // large view.
    for (std::int32_t y = 0; y < h && failures < 5; ++y)
        for (std::int32_t x = 0; x < w && failures < 5; ++x) {
            // The output starts at the corner of the bounds, but the transform works in target
            // coordinates, so the origin, often negative after a turn, is added back.
            const std::uint32_t expected = expectedPixel(inverse, b.x + x, b.y + y);
            if (out[static_cast<std::size_t>(y) * w + x] != expected) {
                ++failures;
                ADD_FAILURE() << surface.transform() << " pixel " << x << ", " << y << ": "
                              << std::hex << out[static_cast<std::size_t>(y) * w + x]
                              << ", expected " << expected;
            }
        }
    EXPECT_EQ(0xEEEEEEEEu, out.back()) << "written past the request";
}

// Gives null both when s holds another kind of view and when s is empty, so one comparison with
// nullptr checks creation and type together. The pointer is borrowed and ends with s.
template <class View> const View* as(const std::unique_ptr<Surface>& s) {
    return dynamic_cast<const View*>(s.get());
}

TEST(SurfaceFactory, BuildsOnlyTheViewsTheTransformNeeds) {
    const NumberedBuffer buffer(4, 2);
    EXPECT_NE(nullptr,
              as<RawSurface<std::uint32_t>>(createSurface(buffer.frame, Transform::identity())));
    // A deviation of a millionth still counts as identity and adds no view, while the factor
    // 1.00002 further down is already a scaling; the tolerance lies between the two.
    EXPECT_NE(nullptr, as<RawSurface<std::uint32_t>>(
                           createSurface(buffer.frame, {1.000001, 0, 1e-6, 0, 1, 0})));
    EXPECT_NE(nullptr, as<TranslateSurface>(createSurface(buffer.frame, {1, 0, 100, 0, 1, 50})));
    EXPECT_NE(nullptr, as<RotateSurface>(
                           createSurface(buffer.frame, Transform::rotation(Rotation::Rotate180))));
    EXPECT_NE(nullptr, as<StdScaledSurface>(createSurface(buffer.frame, {1.00002, 0, 0, 0, 1, 0})));

    pixel::ConstFrameBuffer unknown = buffer.frame;
    // Format codes are compared with their case, so "xrgb" is refused although "XRGB" is accepted.
    for (const FourCC format : {FourCC("UKWN"), FourCC("JRCT"), FourCC("xrgb")}) {
        unknown.format = format;
        EXPECT_EQ(nullptr, createSurface(unknown, Transform::identity())) << format;
        // This transform calls for a scaled view, whose constructor throws when nothing can be
        // made beneath it; the factory must answer null here all the same.
        EXPECT_EQ(nullptr, createSurface(unknown, {2, 0, 3, 0, 0.5, 1})) << format;
    }
    pixel::ConstFrameBuffer empty = buffer.frame;
    empty.width = 0;
    EXPECT_EQ(nullptr, createSurface(empty, Transform::identity()));
    // A zero factor flattens an axis, so no inverse exists to lead a target pixel back to the
    // buffer.
    EXPECT_EQ(nullptr, createSurface(buffer.frame, {0, 0, 0, 0, 1, 0}));
    EXPECT_EQ(nullptr, createSurface(buffer.frame, {0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(nullptr, createSurface(buffer.frame, {NAN, 0, 0, 0, 1, 0}));
}

TEST(SurfaceFactory, ViewsReportWhenTheirInnerSurfaceCannotBeMade) {
    pixel::ConstFrameBuffer rct{nullptr, 8, 4, 4, "JRCT"};
    // Turns the outcome into text: a constructor that does not throw yields "made" and fails the
    // comparison, and an exception of another type escapes and fails the test.
    const auto message = [&](auto make) -> std::string {
        try {
            make();
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "made";
    };
    EXPECT_EQ("Couldn't create translated surface!", message([&] {
                  TranslateSurface(rct, {1, 0, 3, 0, 1, 0});
              }));
    EXPECT_EQ("Couldn't create rotated surface!",
              message([&] { RotateSurface(rct, Transform::rotation(Rotation::Rotate90)); }));
    EXPECT_EQ("Couldn't create scaled surface!",
              message([&] { StdScaledSurface(rct, Transform::scaling(2, 2)); }));
}

TEST(TranslateSurface, ReadsTheRequestMovedBack) {
    const NumberedBuffer buffer(200, 100);
    const auto s = createSurface(buffer.frame, {1, 0, 100, 0, 1, 50});
    std::vector<std::uint32_t> out(100);
    // Taking off the translation turns this request into buffer rectangle (0, 0, 10, 10). Rows are
    // packed at the request's width, so out[99] is column 9 of row 9, not a position in a
    // 200-pixel row.
    s->readXrgb({100, 50, 10, 10}, out.data());
    EXPECT_EQ(NumberedBuffer::number(0, 0), out[0]);
    EXPECT_EQ(NumberedBuffer::number(9, 9), out[99]);
}

TEST(RotateSurface, EveryOrientationReadsThroughTheInverse) {
    // The sides differ so that a view which forgets to swap width and height on a quarter turn
    // shows wrong bounds.
    const NumberedBuffer buffer(5, 3);
    // Starts at 1 because orientation 0 would leave a plain translation, which gets a
    // TranslateSurface and fails the type check.
    for (int o = 1; o < 8; ++o) {
        const Transform t = Transform::product(Transform::rotation(static_cast<Rotation>(o)),
                                               Transform::translation({7, -2}));
        const auto s = createSurface(buffer.frame, t);
        ASSERT_NE(nullptr, as<RotateSurface>(s)) << o;
        expectReadsThroughInverse(*s);
    }
}

TEST(RotateSurface, HalfTurnReversesThePixels) {
    const NumberedBuffer buffer(4, 2);
    const auto s = createSurface(buffer.frame, Transform::rotation(Rotation::Rotate180));
    std::vector<std::uint32_t> out(8);
    s->readXrgb(s->bounds(), out.data());
    // The bounds are (-4, -2, 4, 2), and their first pixel shows buffer pixel (3, 1), index 7, so
    // output i equals buffer pixel 7 - i.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(buffer.pixels[static_cast<std::size_t>(7 - i)], out[static_cast<std::size_t>(i)]);
}

TEST(RotateSurface, RearrangesBoth565And323Planes) {
    std::vector<std::uint8_t> memory{0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    // A 2 x 3 "NM08" buffer at orientation 1: bounds 3 x 2, output (x, y) = inner (1 - y, x).
    const auto s =
        createSurface(memory.data(), 2, 2, 3, "NM08", Transform::rotation(Rotation::Rotate90));
    // Orientation 1 sends (x, y) to (y, -x), so the far corner (2, 3) lands on (3, -2).
    ASSERT_EQ((RectD{0, -2, 3, 2}), s->bounds());
    // Filled with a non-zero pattern so that the zeros expected at the end prove that the read
    // wrote the 16-bit plane too.
    std::vector<std::uint16_t> words(6, 0xEEEE);
    std::vector<std::uint8_t> residuals(6);
    s->read565And323(s->bounds(), words.data(), residuals.data());
    // Output row 0 is inner column 1 from top to bottom, 02 04 06, and output row 1 is inner
    // column 0, 01 03 05.
    EXPECT_EQ((std::vector<std::uint8_t>{0x02, 0x04, 0x06, 0x01, 0x03, 0x05}), residuals);
    EXPECT_EQ(std::vector<std::uint16_t>(6, 0), words);
}

TEST(StdScaledSurface, StepsFollowTheScaleAlongTheTargetAxes) {
    const NumberedBuffer buffer(16, 8);
    struct Case {
        Transform transform;
        double scaleX, scaleY;
        std::int64_t stepX, stepY;
    };
    // A factor of 0.5 steps 65536 / 0.5 = 131072, two pixels beneath for each output pixel. The
    // factor 0.01 is raised to 0.04, hence 65536 / 0.04 = 1638400, or 25 pixels.
    const Case cases[] = {
        {Transform::scaling(2, 2), 2, 2, 32768, 32768},
        {Transform::scaling(0.5, 1), 0.5, 1, 131072, 65536},
        {Transform::scaling(0.01, 0.5), 0.04, 0.5, 1638400, 131072},
        // Orientation 1 after a scaling (2, 0.5): along the target's axes the factors change
        // places.
        {Transform::product(Transform::scaling(2, 0.5), Transform::rotation(Rotation::Rotate90)),
         0.5, 2, 131072, 32768},
    };
    for (const Case& c : cases) {
        const auto s = createSurface(buffer.frame, c.transform);
        const auto* scaled = as<StdScaledSurface>(s);
        ASSERT_NE(nullptr, scaled) << c.transform;
        EXPECT_EQ(c.scaleX, StdScaledSurfaceTestAccess::scaleX(*scaled)) << c.transform;
        EXPECT_EQ(c.scaleY, StdScaledSurfaceTestAccess::scaleY(*scaled)) << c.transform;
        EXPECT_EQ(c.stepX, StdScaledSurfaceTestAccess::stepX(*scaled)) << c.transform;
        EXPECT_EQ(c.stepY, StdScaledSurfaceTestAccess::stepY(*scaled)) << c.transform;
    }
}

TEST(StdScaledSurface, SamplesTheNearestPixelBeneath) {
    const NumberedBuffer buffer(9, 7);
    for (const Transform& t :
         {Transform{2, 0, 0, 0, 2, 0}, Transform{0.5, 0, 0, 0, 0.5, 0},
          Transform{2, 0, 6, 0, 0.5, 3},
          Transform::product(Transform::scaling(2, 0.5), Transform::rotation(Rotation::Rotate90)),
          Transform::product(Transform::scaling(0.5, 2),
                             Transform::rotation(Rotation::HorizontalFlip))}) {
        const auto s = createSurface(buffer.frame, t);
        ASSERT_NE(nullptr, as<StdScaledSurface>(s)) << t;
        // Halves of odd sizes are not whole pixels; compare the whole pixels inside the bounds.
        const RectD inner = {std::ceil(s->bounds().x), std::ceil(s->bounds().y),
                             std::floor(s->bounds().width), std::floor(s->bounds().height)};
        // The rounded rectangle stays within the bounds because each axis has at least one whole
        // edge: the flipped view spans x from -4.5 to 0, and rounding gives -4 with width 4, which
        // ends at 0 again.
        std::vector<std::uint32_t> out(static_cast<std::size_t>(inner.width * inner.height));
        s->readXrgb(inner, out.data());
        const Transform inverse = Transform::inverse(t);
        for (int y = 0; y < inner.height; ++y)
            for (int x = 0; x < inner.width; ++x) {
                ASSERT_EQ(expectedPixel(inverse, inner.x + x, inner.y + y),
                          out[static_cast<std::size_t>(y * inner.width + x)])
                    << t << " pixel " << x << ", " << y;
            }
    }
}

// At 0.01 neighbouring outputs would lie 100 pixels apart and leave the buffer after the first.
// Held at 0.04 they lie 25 apart, so the four outputs show columns 0, 25, 50 and 75.
TEST(StdScaledSurface, ScaleBelowTheMinimumSamplesAt004) {
    const NumberedBuffer buffer(100, 4);
    const auto s = createSurface(buffer.frame, Transform::scaling(0.01, 1));
    std::vector<std::uint32_t> out(4, 0);
    s->readXrgb({0, 0, 4, 1}, out.data());
    EXPECT_EQ(
        (std::vector<std::uint32_t>{NumberedBuffer::number(0, 0), NumberedBuffer::number(25, 0),
                                    NumberedBuffer::number(50, 0), NumberedBuffer::number(75, 0)}),
        out);
}

TEST(SurfaceViews, ReadsLargerThanTheScratchAreaAreSplit) {
    // One buffer has very long rows and the other many rows, so a read can outgrow the scratch
    // area in either direction. The bounds stay whole under each transform below, as the pixel
    // check requires.
    const NumberedBuffer wide(40000, 2);
    const NumberedBuffer large(300, 200);
    // The list holds pointers, since a copied NumberedBuffer would carry a frame that points into
    // the first one's pixels.
    for (const auto& [buffer, t] : {
             std::pair{&wide, Transform::rotation(Rotation::HorizontalFlip)},
             std::pair{&large, Transform::rotation(Rotation::Rotate90)},
             std::pair{&large, Transform::product(Transform::rotation(Rotation::DiagonalFlipTLBR),
                                                  Transform::translation({3, 4}))},
             std::pair{&large, Transform::scaling(0.5, 0.5)},
             std::pair{&large, Transform::scaling(2, 2)},
             std::pair{&wide, Transform::scaling(2, 1)},
         }) {
        const auto s = createSurface(buffer->frame, t);
        ASSERT_NE(nullptr, s) << t;
        expectReadsThroughInverse(*s);
    }
}

TEST(SurfaceViews, ReadersOnTwoThreadsEachGetTheirOwnScratch) {
    const NumberedBuffer buffer(64, 48);
    const auto s =
        createSurface(buffer.frame, Transform::product(Transform::scaling(2, 2),
                                                       Transform::rotation(Rotation::Rotate270)));
    ASSERT_NE(nullptr, s);
    const RectD b = s->bounds();
    std::vector<std::uint32_t> expected(static_cast<std::size_t>(b.width * b.height));
    // Read before either thread starts, so the reference itself cannot suffer from sharing.
    s->readXrgb(b, expected.data());

    // Each thread reads its own bands again and again; a shared scratch area would mix them.
    auto reader = [&](int first, bool* ok) {
        std::vector<std::uint32_t> band(static_cast<std::size_t>(b.width) * 4);
        // The bounds are 96 wide and 128 high. One reader takes the bands at rows 0, 8, up to 120,
        // the other those at 4, 12, up to 124, so they share the surface but no band, and foreign
        // pixels cannot pass as their own.
        for (int round = 0; round < 60; ++round)
            for (int row = first; row + 4 <= b.height; row += 8) {
                s->readXrgb({b.x, b.y + row, b.width, 4}, band.data());
                if (!std::equal(band.begin(), band.end(),
                                expected.begin() + static_cast<std::ptrdiff_t>(row * b.width)))
                    *ok = false;
            }
    };
    // Each thread writes only its own flag, and the flags are read after both joins, so they need
    // no lock.
    bool firstOk = true, secondOk = true;
    std::thread first(reader, 0, &firstOk);
    std::thread second(reader, 4, &secondOk);
    first.join();
    second.join();
    EXPECT_TRUE(firstOk);
    EXPECT_TRUE(secondOk);
}

} // namespace
} // namespace vx::sys
