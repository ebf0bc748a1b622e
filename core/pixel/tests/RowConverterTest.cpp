// The rectangle converters on the values that pin down each kind of conversion.
#include "core/pixel/copy/PixelTypeLists.h"
#include "core/pixel/format/CopyRect.h"
#include "core/pixel/tests/CopyTestSupport.h"
#include "core/pixel/tests/PixelTypeNames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace vx::sys {
namespace {

using namespace pixel;
using namespace pixel::names;

// Converts one pixel of a 1 x 1 source into a destination pixel that starts as `before`.
template <class Src, class Dst>
std::vector<std::uint8_t> convertOne(std::vector<std::uint8_t> source,
                                     std::vector<std::uint8_t> before) {
    // Transform samples are 16 bits wide in three separate planes, so a one-pixel row takes 2
    // bytes although the buffer holds 6. For the other types the whole buffer is the row.
    const auto pitch = static_cast<std::int32_t>(isRctType<Src> ? 2 : source.size());
    const ConstFrameBuffer s{source.data(), pitch, 1, 1, Src::fourCCs[0]};
    FrameBuffer d{before.data(), static_cast<std::int32_t>(isRctType<Dst> ? 2 : before.size()), 1,
                  1, Dst::fourCCs[0]};
    // The destination rectangle gives only the corner; its size is left at 0 and the source
    // rectangle decides how much is converted. Bytes the converter doesn't write keep their value
    // from before.
    CopyRect<Src, Dst>(s, d, {0, 0, 1, 1}, {0, 0, 0, 0});
    return before;
}

// Lays out the three planes of a 1 x 1 transform buffer one after another: luma, red difference,
// blue difference, in the machine's byte order.
std::vector<std::uint8_t> samples(std::int16_t y, std::int16_t p1, std::int16_t p2) {
    std::vector<std::uint8_t> bytes(6);
    std::memcpy(&bytes[0], &y, 2);
    std::memcpy(&bytes[2], &p1, 2);
    std::memcpy(&bytes[4], &p2, 2);
    return bytes;
}

using Bytes = std::vector<std::uint8_t>;

TEST(RowConverters, ConvertTheTellingValues) {
    // The fourth byte tells the converters apart: 24-bit into XRGB leaves it alone, any conversion
    // here into XBGR clears it, and XRGB into XRGB copies it.
    EXPECT_EQ((Bytes{0x33, 0x66, 0x99, 0xAA}),
              (convertOne<Rgb24, Xrgb>({0x33, 0x66, 0x99}, Bytes(4, 0xAA))));
    EXPECT_EQ((Bytes{0x99, 0x66, 0x33, 0x00}),
              (convertOne<Rgb24, Xbgr>({0x33, 0x66, 0x99}, Bytes(4, 0xAA))));
    EXPECT_EQ((Bytes{0x99, 0x66, 0x33, 0x00}),
              (convertOne<Xrgb, Xbgr>({0x33, 0x66, 0x99, 0x7F}, Bytes(4, 0xAA))));
    EXPECT_EQ((Bytes{0x33, 0x66, 0x99, 0x7F}),
              (convertOne<Xrgb, Xrgb>({0x33, 0x66, 0x99, 0x7F}, Bytes(4, 0xAA))));
    // The 3-2-3 fields come out as the low bits 7, 3 and 7, not stretched to 255. They lie below
    // what 5-6-5 keeps, so the next conversion gives 0.
    EXPECT_EQ((Bytes{0x07, 0x03, 0x07, 0x00}), (convertOne<P323, Xrgb>({0xFF}, Bytes(4, 0xAA))));
    EXPECT_EQ((Bytes{0x00, 0x00}), (convertOne<P323, P565>({0xFF}, Bytes(2, 0xAA))));
    // With R 7, G 3, B 7 the luma is (7 + 2 x 3 + 7) / 4 = 5 and both differences are 7 - 3 = 4.
    EXPECT_EQ(samples(5, 4, 4), (convertOne<P323, Rct>({0xFF}, Bytes(6, 0xAA))));
    // Full 5-6-5 fields expand to 248, 252, 248, so the luma is 1000 / 4 = 250 and the differences
    // are -4.
    EXPECT_EQ(samples(250, -4, -4), (convertOne<P565, Rct>({0xFF, 0xFF}, Bytes(6, 0xAA))));
    // Green is 0 - floor(-510 / 4) = 128, so rounding must go down and not towards 0. Red and blue
    // come to -255 + 128 = -127 and are clamped to 0.
    EXPECT_EQ((Bytes{0x00, 0x80, 0x00, 0x00}),
              (convertOne<Rct, Xrgb>(samples(0, -255, -255), Bytes(4, 0xAA))));
    // 10-bit channels pass into and out of the transform unreduced.
    EXPECT_EQ(samples(255, 1023, 0),
              (convertOne<Rgb30, Rct>({0x00, 0x00, 0xF0, 0x3F}, Bytes(6, 0xAA))));
    // Green is 255 - floor(1023 / 4) = 0 and red 1023, which is clamped to 255 for an 8-bit
    // channel; the 10-bit destination below keeps it whole.
    EXPECT_EQ((Bytes{0x00, 0x00, 0xFF, 0x00}),
              (convertOne<Rct, Xrgb>(samples(255, 1023, 0), Bytes(4, 0xAA))));
    EXPECT_EQ((Bytes{0x00, 0x00, 0xF0, 0x3F}),
              (convertOne<Rct, Rgb30>(samples(255, 1023, 0), Bytes(4, 0xAA))));
    // The 3-2-3 form holds just the low bits that 5-6-5 drops, and those are 0 in a pixel that
    // came from 5-6-5.
    EXPECT_EQ((Bytes{0x00}), (convertOne<P565, P323>({0xFF, 0xFF}, Bytes(1, 0xAA))));
}

// A pixel converts alike whether the rectangle starts at an even or an odd column, into every
// destination type.
TEST(RowConverters, ChromaPairsDoNotDependOnTheStartColumn) {
    // The source type is named at the call and the destination types are deduced from the list;
    // the fold runs the inner check once for each of them.
    const auto check = [&]<class Src, class... Dsts>(PixelTypeList<Dsts...>) {
        const test::GuardedSource<Src> source(8, 2, 0, 5);
        (
            [&]<class Dst>() {
                test::BorderedDestination<Dst> whole(8, 2), part(8, 2);
                CopyRect<Src, Dst>(source.frame(), whole.frame(), {0, 1, 8, 1}, {0, 1, 0, 0});
                // Column 3 is the second pixel of the chroma pair 2 and 3, so this copy starts
                // inside a pair, and it ends on column 6, the first pixel of the next pair.
                CopyRect<Src, Dst>(source.frame(), part.frame(), {3, 1, 4, 1}, {3, 1, 0, 0});
                for (std::int32_t x = 3; x < 7; ++x) {
                    // Planar transform pixels are spread over three planes and have no single
                    // address to compare bytes at, so their samples are read back.
                    if constexpr (isRctType<Dst>) {
                        EXPECT_EQ(Dst::readSample(whole.frame(), x, 1),
                                  Dst::readSample(part.frame(), x, 1))
                            << Src::fourCCs[0] << " column " << x;
                    } else {
                        EXPECT_EQ(0, std::memcmp(Dst::pixelAddress(whole.frame(), x, 1),
                                                 Dst::pixelAddress(part.frame(), x, 1),
                                                 Dst::bytesPerPixel))
                            << Src::fourCCs[0] << " into " << Dst::fourCCs[0] << " column " << x;
                    }
                }
            }.template operator()<Dsts>(),
            ...);
    };
    check.template operator()<Iyuv>(DestinationPixelTypes{});
    check.template operator()<Yuyv>(DestinationPixelTypes{});
}

TEST(RowConverters, Yuy2FromColumn3UsesTheSecondPixelOfItsGroup) {
    // Each 4 bytes hold two pixels as Y, U, Y, V. Columns 2 and 3 share the group 16, 90, 81, 240,
    // so column 3 has luma 81, U 90 and V 240, a strong red; taking the group's first luma would
    // give 16.
    const std::vector<std::uint8_t> row{0, 0, 0, 0, 16, 90, 81, 240, 200, 128, 200, 128};
    const ConstFrameBuffer s{row.data(), 12, 6, 1, "YUY2"};
    std::uint32_t xrgb = 0;
    FrameBuffer d{reinterpret_cast<std::uint8_t*>(&xrgb), 4, 1, 1, "XRGB"};
    CopyRect<Yuyv, Xrgb>(s, d, {3, 0, 1, 1}, {0, 0, 0, 0});
    EXPECT_EQ(0x00FE0000u, xrgb);
    std::uint8_t rgb[3] = {};
    FrameBuffer d24{rgb, 3, 1, 1, "NM24"};
    CopyRect<Yuyv, Rgb24>(s, d24, {3, 0, 1, 1}, {0, 0, 0, 0});
    EXPECT_EQ((Bytes{0, 0, 0xFE}), Bytes(rgb, rgb + 3));
    std::int16_t planes[3] = {};
    FrameBuffer dRct{reinterpret_cast<std::uint8_t*>(planes), 2, 1, 1, "JRCT"};
    CopyRect<Yuyv, Rct>(s, dRct, {3, 0, 1, 1}, {0, 0, 0, 0});
    // The expected samples come from the direct conversion of Y, U and V, not from the RGB result
    // above.
    EXPECT_EQ(yuvToRctLuma(81, 90, 240), planes[0]);
    EXPECT_EQ(yuvToRctRedDifference(90, 240), planes[1]);
    EXPECT_EQ(yuvToRctBlueDifference(90, 240), planes[2]);
}

TEST(RowConverters, Yv12IsIyuvWithTheChromaPlanesExchanged) {
    const std::int32_t width = 6, height = 4;
    test::GuardedSource<Iyuv> iyuv(width, height, 0, 9);
    const ConstFrameBuffer i = iyuv.frame();
    std::vector<std::uint8_t> swapped(i.data, i.data + test::bufferBytes<Iyuv>(i.pitch, height));
    // The two chroma planes have the same size and follow the luma directly, so exchanging the two
    // adjacent ranges turns the IYUV buffer into a YV12 one.
    const std::size_t plane =
        static_cast<std::size_t>(Iyuv::chromaPitch(i.pitch) * Iyuv::chromaRows(height));
    const std::size_t luma = static_cast<std::size_t>(i.pitch * height);
    std::swap_ranges(swapped.begin() + static_cast<std::ptrdiff_t>(luma),
                     swapped.begin() + static_cast<std::ptrdiff_t>(luma + plane),
                     swapped.begin() + static_cast<std::ptrdiff_t>(luma + plane));
    const ConstFrameBuffer y{swapped.data(), i.pitch, width, height, "YV12"};
    test::BorderedDestination<Xrgb> fromIyuv(width, height), fromYv12(width, height);
    CopyRect<Iyuv, Xrgb>(i, fromIyuv.frame(), {0, 0, width, height}, {0, 0, 0, 0});
    CopyRect<Yv12, Xrgb>(y, fromYv12.frame(), {0, 0, width, height}, {0, 0, 0, 0});
    EXPECT_EQ(fromIyuv.memory(), fromYv12.memory());
}

} // namespace
} // namespace vx::sys
