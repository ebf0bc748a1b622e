// Direct surfaces: what each format reads as, clipping, band heights and repointing.
#include "core/pixel/surface/Surface.h"
#include "core/pixel/format/ColourArithmetic.h"
#include "core/pixel/format/YuvPixelTypes.h"
#include "core/pixel/surface/SurfaceFactory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace vx::sys {
namespace {

using geometry::RectD;
using geometry::Transform;

// Only the address of the memory is passed on, so the vector should outlive the surface. A null
// result is reported with EXPECT because ASSERT can't be used in a function that returns a value.
std::unique_ptr<Surface> directSurface(const std::vector<std::uint8_t>& memory, std::int32_t pitch,
                                       std::int32_t width, std::int32_t height, FourCC format) {
    auto surface =
        createSurface(memory.data(), pitch, width, height, format, Transform::identity());
    EXPECT_NE(nullptr, surface) << format;
    return surface;
}

TEST(Surface, BandHeightKeepsAViewReadWithin32768Pixels) {
    // Four bytes are enough although the surfaces claim up to 1920 x 1080 pixels, because the test
    // only asks for band heights. A read added here would need a full buffer.
    std::vector<std::uint8_t> pixels(4);
    struct Case {
        std::int32_t width, height;
        Transform transform;
        std::int32_t bandHeight;
    };
    // At identity, 15 rows of 1920 are 28,800 pixels and 319 rows of 100 are 31,900, both under
    // the limit. Scaling to a half or to double lowers the height to 6, and at 0.01 a band still
    // has one row.
    const Case cases[] = {
        {1920, 1080, Transform::identity(), 15}, {1920, 1080, {0.5, 0, 0, 0, 0.5, 0}, 6},
        {1920, 1080, {2, 0, 0, 0, 2, 0}, 6},     {1920, 1080, {0.01, 0, 0, 0, 0.01, 0}, 1},
        {100, 100, Transform::identity(), 319},
    };
    for (const Case& c : cases) {
        const auto s =
            createSurface(pixels.data(), 4 * c.width, c.width, c.height, "XRGB", c.transform);
        ASSERT_NE(nullptr, s);
        EXPECT_EQ(c.bandHeight, s->bandHeight())
            << c.width << "x" << c.height << " " << c.transform;
    }
}

TEST(Surface, ReadsEachFormatInTheThreeForms) {
    struct Case {
        FourCC format;
        std::vector<std::uint8_t> pixel;
        std::uint16_t word565;
        std::uint8_t residual;
        std::uint32_t xrgb;
    };
    // Channels narrower than 8 bits are not stretched: a full 5-6-5 pixel reads as F8 FC F8, and
    // the 3-2-3 format fills only the low bits. The top byte of an XRGB pixel passes through, here
    // 0xAB, and reads as 0 for the other formats.
    const Case cases[] = {
        {"NM16", {0xFF, 0xFF}, 0xFFFF, 0, 0x00F8FCF8},
        {"NM08", {0xFF}, 0, 0xFF, 0x00070307},
        {"XRGB",
         {0x33, 0x66, 0x99, 0xAB},
         pixel::pack565({0x99, 0x66, 0x33}),
         pixel::pack323({0x99, 0x66, 0x33}),
         0xAB996633},
        {"NM24",
         {0x33, 0x66, 0x99},
         pixel::pack565({0x99, 0x66, 0x33}),
         pixel::pack323({0x99, 0x66, 0x33}),
         0x00996633},
        // R 0x3FF, G 0x155, B 0x0AA: the top bits of each 10-bit channel.
        {"NM30",
         {0xAA, 0x54, 0xF5, 0xFF},
         pixel::pack565({0xFF, 0x55, 0x2A}),
         pixel::pack323({0xFF, 0x55, 0x2A}),
         0x00FF552A},
    };
    for (const Case& c : cases) {
        const auto s =
            directSurface(c.pixel, static_cast<std::int32_t>(c.pixel.size()), 1, 1, c.format);
        std::uint16_t word = 0x1234;
        std::uint8_t residual = 0x56;
        std::uint32_t xrgb = 0;
        s->read565({0, 0, 1, 1}, &word);
        EXPECT_EQ(c.word565, word) << c.format;
        // Reset to a value no case expects, so the second read can't pass on what the first one
        // left.
        word = 0x1234;
        // The two parts together keep all 8 bits of a channel: red 0x99 splits into 0x98 in the
        // 5-6-5 word and 1 in the residual.
        s->read565And323({0, 0, 1, 1}, &word, &residual);
        EXPECT_EQ(c.word565, word) << c.format;
        EXPECT_EQ(c.residual, residual) << c.format;
        s->readXrgb({0, 0, 1, 1}, &xrgb);
        EXPECT_EQ(c.xrgb, xrgb) << c.format;
    }
}

TEST(Surface, BgrSurfaceReadsRgbButNotXrgb) {
    // Red comes first in memory here, yet the 5-6-5 word must equal that of the same colour stored
    // blue first.
    const std::vector<std::uint8_t> pixel{0x99, 0x66, 0x33, 0x00};
    const auto s = directSurface(pixel, 4, 1, 1, "ABGR");
    std::uint16_t word = 0;
    s->read565({0, 0, 1, 1}, &word);
    EXPECT_EQ(pixel::pack565({0x99, 0x66, 0x33}), word);
    std::uint32_t xrgb = 0x12345678;
    try {
        s->readXrgb({0, 0, 1, 1}, &xrgb);
        ADD_FAILURE() << "XBGR read as XRGB";
    } catch (const char* text) {
        EXPECT_STREQ("Not implemented", text);
    }
    // The refusal has to come before anything is written to the output.
    EXPECT_EQ(0x12345678u, xrgb);
}

TEST(Surface, DeliversTheClippedEnclosingPixelRectanglePacked) {
    // A 16 x 16 NM16 buffer whose pixels are 0x100 × y + x.
    std::vector<std::uint8_t> memory(2 * 16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Each pixel names its own position: 0x0503 is row 5, column 3.
            const auto v = static_cast<std::uint16_t>(0x100 * y + x);
            std::memcpy(&memory[static_cast<std::size_t>(2 * (16 * y + x))], &v, 2);
        }
    const auto s = directSurface(memory, 32, 16, 16, "NM16");
    struct Case {
        RectD rect;
        std::int32_t x, y, width, height;
    };
    // Edges go outwards to whole pixels and are then clipped to the surface: 2.5 to 4.5 becomes
    // columns 2 to 4, 3 wide. The last case runs from 3.000004 to 4.999996 and covers just columns
    // 3 and 4.
    const Case cases[] = {
        {{-10, -10, 20, 20}, 0, 0, 10, 10},
        {{2.5, 0, 2, 1}, 2, 0, 3, 1},
        {{14, 15, 5, 5}, 14, 15, 2, 1},
        {{3.000004, 1, 1.999992, 1}, 3, 1, 2, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::uint16_t> out(500, 0xEEEE);
        s->read565(c.rect, out.data());
        // Output rows follow each other at the clipped width, not at the requested width or the
        // buffer's pitch.
        for (int j = 0; j < c.height; ++j)
            for (int i = 0; i < c.width; ++i)
                ASSERT_EQ(0x100 * (c.y + j) + c.x + i,
                          out[static_cast<std::size_t>(j * c.width + i)])
                    << c.rect << " pixel " << i << ", " << j;
        // The first word after the packed pixels must keep its fill value, which shows that
        // nothing is written past them.
        EXPECT_EQ(0xEEEE, out[static_cast<std::size_t>(c.width * c.height)]) << c.rect;
    }
    std::vector<std::uint16_t> out(4, 0xEEEE);
    // A request wholly outside the surface writes nothing.
    s->read565({20, 20, 4, 4}, out.data());
    EXPECT_EQ(0xEEEE, out[0]);
}

TEST(Surface, Rgb24RowsStartOnePitchApart) {
    // 1366 pixels take 4098 bytes, so each row ends in 2 bytes of padding. Stepping by the pixel
    // bytes alone would slip 2 bytes further with each row.
    const std::int32_t width = 1366, pitch = 4100, height = 3;
    std::vector<std::uint8_t> memory(static_cast<std::size_t>(pitch * height), 0);
    for (int y = 0; y < height; ++y) {
        // Marks the blue byte of the first pixel and the red byte of the last one, at offset 3 x
        // 1365 + 2 = 4097. They show up in the lowest byte and in bits 16 to 23 of the result.
        memory[static_cast<std::size_t>(y * pitch)] = static_cast<std::uint8_t>(10 + y);
        memory[static_cast<std::size_t>(y * pitch + 3 * (width - 1) + 2)] =
            static_cast<std::uint8_t>(20 + y);
    }
    const auto s = directSurface(memory, pitch, width, height, "NM24");
    std::vector<std::uint32_t> out(static_cast<std::size_t>(width * height));
    s->readXrgb({0, 0, width, height}, out.data());
    for (int y = 0; y < height; ++y) {
        EXPECT_EQ(static_cast<std::uint32_t>(10 + y), out[static_cast<std::size_t>(y * width)]);
        EXPECT_EQ(static_cast<std::uint32_t>(20 + y) << 16,
                  out[static_cast<std::size_t>(y * width + width - 1)]);
    }
}

TEST(Surface, Surface420TakesChromaRowHalfTheLumaRow) {
    using Planar420 = pixel::PixType420<pixel::PixTypeYuv420Base>;
    const std::int32_t width = 5, height = 5, pitch = 5;
    // Chroma sizes round up: 5 x 5 luma needs two planes of 3 x 3, so the buffer has 25 + 18 = 43
    // bytes.
    std::vector<std::uint8_t> memory(static_cast<std::size_t>(pitch * height + 2 * 3 * 3), 128);
    const pixel::ConstFrameBuffer b{memory.data(), pitch, width, height, "IYUV"};
    // Luma 16 (black) everywhere; U differs per chroma row, so the blue channel tells the row.
    std::fill(memory.begin(), memory.begin() + pitch * height, 16);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            memory[static_cast<std::size_t>(Planar420::uPlaneOffset(b) + row * 3 + column)] =
                static_cast<std::uint8_t>(140 + 20 * row);
    const auto s = directSurface(memory, pitch, width, height, "IYUV");
    std::vector<std::uint32_t> out(static_cast<std::size_t>(width * 4));
    // Starts on the odd row 1, so chroma must follow the surface row and not the output row: rows
    // 1, 2, 3, 4 use chroma rows 0, 1, 1, 2, with U of 140, 160, 160, 180.
    s->readXrgb({0, 1, width, 4}, out.data());
    for (int j = 0; j < 4; ++j) {
        const int chromaRow = (1 + j) / 2;
        const pixel::Rgb expected = pixel::yuvToRgbTwoStage(16, 140 + 20 * chromaRow, 128);
        // Column 4 is the last of an odd width, so it has a chroma column to itself.
        EXPECT_EQ(pixel::packXrgb(expected), out[static_cast<std::size_t>(j * width + 4)])
            << "row " << 1 + j;
    }
}

TEST(Surface, ReadSplitPutsThe323PlaneAfterTheWholeRequest) {
    std::vector<std::uint8_t> memory(8 * 4);
    std::iota(memory.begin(), memory.end(), 1);
    const auto s = directSurface(memory, 8, 8, 4, "NM08");
    std::vector<std::uint16_t> buffer(16, 0xEEEE);
    s->readSplit({0, 0, 4, 2}, buffer.data());
    // The request has 4 x 2 = 8 pixels, so the residual bytes begin after 8 words, which is 16
    // bytes.
    const auto* residuals = reinterpret_cast<const std::uint8_t*>(buffer.data()) + 16;
    EXPECT_EQ(0, buffer[0]);
    EXPECT_EQ(1, residuals[0]);
    // The last residual is row 1, column 3 of a surface 8 wide whose bytes count up from 1: 8 + 3
    // + 1 = 12.
    EXPECT_EQ(8 + 4, residuals[7]);
}

TEST(Surface, SetBufferRepointsEverySurfaceOfTheChain) {
    // Each buffer repeats a single byte, so whichever pixel a transform selects shows which buffer
    // was read.
    std::vector<std::uint8_t> first(4 * 4 * 4, 0x11), second(4 * 4 * 4, 0x22);
    // Identity, a shift, a quarter turn and a doubling; the new buffer has to reach the pixel
    // reads through each of them.
    for (const Transform& t : {Transform::identity(), Transform{1, 0, 5, 0, 1, 0},
                               Transform{0, 1, 0, -1, 0, 4}, Transform{2, 0, 0, 0, 2, 0}}) {
        auto s = createSurface(first.data(), 16, 4, 4, "XRGB", t);
        ASSERT_NE(nullptr, s);
        s->setBuffer(second.data(), 16);
        std::uint32_t pixel = 0;
        // A transform can move the surface away from 0, 0, so the read starts at the corner of its
        // bounds.
        s->readXrgb({s->bounds().x, s->bounds().y, 1, 1}, &pixel);
        EXPECT_EQ(0x22222222u, pixel) << t;
        // A surface made from it afterwards shows the new pixels too.
        auto moved = s->transformed(Transform::translation({1, 1}));
        ASSERT_NE(nullptr, moved);
        moved->readXrgb({moved->bounds().x, moved->bounds().y, 1, 1}, &pixel);
        EXPECT_EQ(0x22222222u, pixel) << t;
    }
}

} // namespace
} // namespace vx::sys
