/*
 * Checks the pixel formats against worked values and round trips, from the code of a format down
 * to the bytes of one pixel. A code picks a type; the type finds a pixel's address from the
 * frame's pitch, and the conversions turn the stored bits into an 8-bit Rgb and back. The
 * conversion tests use bare values, while the layout tests lay a frame over a small byte array and
 * look at addresses or bytes in it. No test shares state with another, so their order does not
 * matter.
 */
#include "core/pixel/format/FormatCodes.h"
#include "core/pixel/format/FourCC.h"
#include "core/pixel/format/PixelTypes.h"
#include "core/pixel/format/RctPixelType.h"
#include "core/pixel/format/YuvPixelTypes.h"
#include "core/pixel/tests/PixelTypeNames.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <sstream>
#include <vector>

namespace vx::sys::pixel {
namespace {

using namespace names;

TEST(FourCC, HoldsTheFirstCharacterInTheLowestByte) {
    const FourCC nm32("NM32");
    // 'N' is 0x4E, 'M' 0x4D, '3' 0x33 and '2' 0x32, so the text reads backwards in the number.
    EXPECT_EQ(0x32334D4Eu, nm32.value());
    EXPECT_EQ("NM32", nm32.text());
    // Characters past the fourth are ignored, a shorter text leaves the high bytes 0, and a null
    // pointer gives the code 0.
    EXPECT_EQ(FourCC("ABCD"), FourCC("ABCDEF"));
    EXPECT_EQ(0x00574152u, FourCC("RAW").value());
    EXPECT_EQ(0u, FourCC(static_cast<const char*>(nullptr)).value());
    EXPECT_NE(FourCC("argb"), FourCC("ARGB"));
}

TEST(FourCC, WritesControlAndHighBytesAsPlaceholders) {
    struct Case {
        std::uint32_t value;
        const char* text;
    };
    // A zero byte prints as a space, while 0x1F, 0x80 and 0xFF print as a question mark; 0x20 and
    // 0x7F still print as themselves. The lowest byte comes first, so 0x32804D4E is N, M, 0x80, 2.
    const Case cases[] = {
        {FourCC("RAW").value(), "RAW "}, {0, "    "}, {0x32804D4E, "NM?2"}, {0x32331F4E, "N?32"},
        {0x7F20FF41, "A? \x7f"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        out << FourCC(c.value);
        EXPECT_EQ(c.text, out.str()) << std::hex << c.value;
    }
}

TEST(PixelTypes, CodesSelectTheirTypesOnly) {
    EXPECT_TRUE(Xrgb::accepts("ARGB"));
    EXPECT_TRUE(Xrgb::accepts("XRGB"));
    EXPECT_TRUE(Xrgb::accepts("NM32"));
    EXPECT_FALSE(Xrgb::accepts("argb"));
    EXPECT_TRUE(Xbgr::accepts("ABGR"));
    EXPECT_TRUE(Xbgr::accepts("XBGR"));
    EXPECT_FALSE(Xbgr::accepts("ARGB"));
    EXPECT_TRUE(Rgb24::accepts("NM24"));
    EXPECT_TRUE(Rgb30::accepts("NM30"));
    EXPECT_TRUE(P565::accepts("NM16"));
    EXPECT_TRUE(P323::accepts("NM08"));
    EXPECT_TRUE(Rct::accepts("JRCT"));
    EXPECT_TRUE(Iyuv::accepts("IYUV"));
    EXPECT_TRUE(Yv12::accepts("YV12"));
    EXPECT_TRUE(PixTypeYuyv::accepts("YUY2"));
    for (const char* other : {"UKWN", "argb", "I420", ""}) {
        EXPECT_FALSE(Xrgb::accepts(other) || Xbgr::accepts(other) || Rgb24::accepts(other) ||
                     Rgb30::accepts(other) || P565::accepts(other) || P323::accepts(other) ||
                     Rct::accepts(other) || Iyuv::accepts(other) || Yv12::accepts(other) ||
                     PixTypeYuyv::accepts(other))
            << other;
    }
    EXPECT_EQ(3, Rgb24::bytesPerPixel);
    EXPECT_EQ(4, Rgb30::bytesPerPixel);
    EXPECT_FALSE(Iyuv::isDestination);
    EXPECT_FALSE(PixTypeYuyv::isDestination);
}

TEST(FormatCodes, FamiliesHoldTheirTypesCodesOnly) {
    struct Case {
        const char* code;
        bool rgb8;
    };
    // NM16 belongs to the family although its channels are narrower than 8 bits; the 10-bit, 323,
    // RCT and YUV formats do not.
    const Case cases[] = {{"XRGB", true},  {"ARGB", true},  {"NM32", true},  {"XBGR", true},
                          {"ABGR", true},  {"NM24", true},  {"NM16", true},  {"NM30", false},
                          {"NM08", false}, {"JRCT", false}, {"IYUV", false}, {"YV12", false},
                          {"YUY2", false}, {"UKWN", false}, {"argb", false}, {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(isRgb8Format(c.code), c.rgb8) << c.code;
    // A size of one byte names no format, even though NM08 pixels have that size.
    const struct {
        std::int32_t bytesPerPixel;
        const char* code;
    } sizes[] = {{4, "NM32"}, {3, "NM24"}, {2, "NM16"}, {1, "UKWN"}, {0, "UKWN"}, {8, "UKWN"}};
    for (const auto& size : sizes)
        EXPECT_STREQ(rgbFormatOfPixelSize(size.bytesPerPixel), size.code) << size.bytesPerPixel;
}

TEST(PixelTypes, ChannelRulesOfThePackedTypes) {
    // 565 keeps the high bits of a channel and reads the rest as 0. 323 keeps the low 3, 2 and 3
    // bits, so 0xFF reads as (7, 3, 7), and each of the two turns the other's pixels into 0.
    EXPECT_EQ((Rgb{248, 252, 248}), PixType565Base::toRgb(0xFFFF));
    EXPECT_EQ(0x00F8FCF8u, PixTypeXrgbBase::fromRgb(PixType565Base::toRgb(0xFFFF)));
    EXPECT_EQ((Rgb{7, 3, 7}), PixType323Base::toRgb(0xFF));
    EXPECT_EQ(0x0000, PixType565Base::fromRgb(PixType323Base::toRgb(0xFF)));
    EXPECT_EQ(0x00, PixType323Base::fromRgb(PixType565Base::toRgb(0xFFFF)));
    EXPECT_EQ(0x0000, PixType565Base::fromRgb({1, 2, 3}));
    EXPECT_EQ(0x33, PixType323Base::fromRgb({1, 2, 3}));
    EXPECT_EQ(0x3FFFFFFFu, PixTypeRgb30Base::fromRgb({255, 255, 255}).bits);
    // Widening to 10 bits repeats the top two bits at the bottom: 128 × 4 + 2 = 514, and 255 × 4 +
    // 3 = 1023 keeps white full.
    EXPECT_EQ(514u << 20, PixTypeRgb30Base::fromRgb({128, 0, 0}).bits);
    // Narrowing drops the two low bits, so 514 becomes 128 and 7 becomes 1; the two set bits above
    // the channels are ignored.
    EXPECT_EQ((Rgb{255, 128, 1}),
              PixTypeRgb30Base::toRgb({0xC0000000u | 1023u << 20 | 514u << 10 | 7}));
    EXPECT_EQ((Rgb{0x11, 0x22, 0x33}), PixTypeXrgbBase::toRgb(0xFF112233));
    EXPECT_EQ((Rgb{0x33, 0x22, 0x11}), PixTypeXbgrBase::toRgb(0xFF112233));
    EXPECT_EQ(0x00332211u, PixTypeXbgrBase::fromRgb({0x11, 0x22, 0x33}));
}

TEST(PixelTypes, A565AndA323PixelTogetherHoldEveryColourExactly) {
    for (int r = 0; r < 256; r += 5)
        for (int g = 0; g < 256; g += 3)
            for (int b = 0; b < 256; b += 7) {
                const Rgb c{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                            static_cast<std::uint8_t>(b)};
                // The two parts hold different bits, so their sum has no carry: a red of 205
                // splits into 200 and 5.
                const Rgb high = PixType565Base::toRgb(PixType565Base::fromRgb(c));
                const Rgb low = PixType323Base::toRgb(PixType323Base::fromRgb(c));
                ASSERT_EQ(c, (Rgb{static_cast<std::uint8_t>(high.r + low.r),
                                  static_cast<std::uint8_t>(high.g + low.g),
                                  static_cast<std::uint8_t>(high.b + low.b)}));
            }
    // The blue steps of 7 end at 252, so the loops never reach white.
    EXPECT_EQ((Rgb{255, 255, 255}),
              (Rgb{static_cast<std::uint8_t>(PixType565Base::toRgb(0xFFFF).r +
                                             PixType323Base::toRgb(0xFF).r),
                   static_cast<std::uint8_t>(PixType565Base::toRgb(0xFFFF).g +
                                             PixType323Base::toRgb(0xFF).g),
                   static_cast<std::uint8_t>(PixType565Base::toRgb(0xFFFF).b +
                                             PixType323Base::toRgb(0xFF).b)}));
}

TEST(PixelTypes, ReversibleColourTransformIsLossless) {
    // Y is (r + 2g + b) / 4 rounded down, and the differences are r - g and b - g: red gives 255 /
    // 4 = 63, then 255 and 0.
    EXPECT_EQ((RctSample{63, 255, 0}), PixTypeRctBase::fromRgb({255, 0, 0}));
    EXPECT_EQ((RctSample{127, -255, -255}), PixTypeRctBase::fromRgb({0, 255, 0}));
    EXPECT_EQ((Rgb{255, 0, 0}), PixTypeRctBase::toRgb({63, 255, 0}));
    EXPECT_EQ((Rgb{0, 255, 0}), PixTypeRctBase::toRgb({127, -255, -255}));
    for (int r = 0; r < 256; r += 3)
        for (int g = 0; g < 256; g += 5)
            for (int b = 0; b < 256; b += 7) {
                const Rgb c{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                            static_cast<std::uint8_t>(b)};
                ASSERT_EQ(c, PixTypeRctBase::toRgb(PixTypeRctBase::fromRgb(c)));
            }
    // Out-of-range samples clamp; 10-bit samples keep their precision.
    EXPECT_EQ((Rgb{0, 128, 0}), PixTypeRctBase::toRgb({0, -255, -255}));
    const RctChannels wide = rctInverse(rctForward(1023, 0, 0), 1023);
    EXPECT_EQ(1023, wide.r);
    EXPECT_EQ(0, wide.g);
    EXPECT_EQ(255, rctForward(1023, 0, 0).y);
}

TEST(PixelTypes, PackedPixelsAreAddressedByPitch) {
    std::array<std::uint8_t, 32> bytes{};
    const FrameBuffer buffer{bytes.data(), 16, 4, 2, "NM24"};
    Rgb24::writePixel(buffer, 1, 1, {0x30, 0x20, 0x10});
    // Row 1 starts at byte 16 and its pixel 1 three bytes later, at 19. Blue is stored first.
    EXPECT_EQ(0x10, bytes[19]);
    EXPECT_EQ(0x20, bytes[20]);
    EXPECT_EQ(0x30, bytes[21]);
    EXPECT_EQ((Rgb{0x30, 0x20, 0x10}), Rgb24::readPixel(buffer, 1, 1));

    const FrameBuffer words{bytes.data() + 1, 16, 3, 2, "XRGB"};
    Xrgb::writePixel(words, 2, 0, {1, 2, 3});
    EXPECT_EQ(3, bytes[9]);
    EXPECT_EQ(0, bytes[12]);
}

TEST(PixelTypes, Planar420LayoutOfEvenFrames) {
    std::array<std::uint8_t, 12> bytes{};
    const ConstFrameBuffer buffer{bytes.data(), 4, 4, 2, "IYUV"};
    EXPECT_EQ(bytes.data() + 7, Iyuv::lumaAddress(buffer, 3, 1));
    // Eight luma bytes come first, then two of U and two of V. Each chroma byte serves 2 × 2
    // pixels, so both coordinates are halved: pixel (3, 0) uses U byte 1. YV12 puts the V plane
    // first.
    EXPECT_EQ(bytes.data() + 8, Iyuv::uAddress(buffer, 0, 1));
    EXPECT_EQ(bytes.data() + 9, Iyuv::uAddress(buffer, 3, 0));
    EXPECT_EQ(bytes.data() + 10, Iyuv::vAddress(buffer, 1, 0));
    EXPECT_EQ(bytes.data() + 11, Iyuv::vAddress(buffer, 2, 1));
    EXPECT_EQ(bytes.data() + 8, Yv12::vAddress(buffer, 0, 0));
    EXPECT_EQ(bytes.data() + 11, Yv12::uAddress(buffer, 3, 1));
}

TEST(PixelTypes, Planar420LayoutRoundsOddFramesUp) {
    // 3 × 3 with pitch 3: chroma planes of 2 rows of 2 bytes at 9 and 13.
    std::vector<std::uint8_t> bytes(17, 0);
    const ConstFrameBuffer buffer{bytes.data(), 3, 3, 3, "IYUV"};
    EXPECT_EQ(bytes.data() + 9, Iyuv::uAddress(buffer, 0, 0));
    // Pixel (2, 2) halves to (1, 1) in a plane two bytes wide: 9 + 2 + 1 = 12. Planes rounded down
    // to 1 × 1 would have no byte for it.
    EXPECT_EQ(bytes.data() + 12, Iyuv::uAddress(buffer, 2, 2));
    EXPECT_EQ(bytes.data() + 13, Iyuv::vAddress(buffer, 0, 0));
    EXPECT_EQ(bytes.data() + 16, Iyuv::vAddress(buffer, 2, 2));

    // The last row's own chroma: Y 235 over neutral chroma is white only if row 2 reads row 1 of
    // the chroma planes.
    for (std::size_t i = 0; i < 9; ++i)
        bytes[i] = 235;
    bytes[9] = bytes[10] = bytes[13] = bytes[14] = 0;
    bytes[11] = bytes[12] = bytes[15] = bytes[16] = 128;
    EXPECT_EQ((Rgb{255, 255, 255}), Iyuv::readPixel(buffer, 2, 2));
}

TEST(PixelTypes, YuyvPixelsShareTheirGroup) {
    std::array<std::uint8_t, 16> row{};
    for (std::size_t i = 0; i < row.size(); ++i)
        row[i] = static_cast<std::uint8_t>(i * 16);
    const ConstFrameBuffer buffer{row.data(), 16, 8, 1, "YUY2"};
    // Pixels 4 and 5 share the group at byte 8, so they have the same chroma bytes, 9 and 11, and
    // differ only in luma, byte 8 against byte 10.
    EXPECT_EQ(row.data() + 8, PixTypeYuyv::groupAddress(buffer, 5, 0));
    EXPECT_EQ(yuvToRgbTwoStage(row[10], row[9], row[11]), PixTypeYuyv::readPixel(buffer, 5, 0));
    EXPECT_EQ(yuvToRgbTwoStage(row[8], row[9], row[11]), PixTypeYuyv::readPixel(buffer, 4, 0));
}

TEST(PixelTypes, RctPlanesAreStackedByPitchAndHeight) {
    // Three planes of 2 rows of 8 bytes. The pitch is wider than the 6 bytes a row needs, so
    // planes placed by width would turn up at other offsets.
    std::vector<std::uint8_t> bytes(3 * 2 * 8, 0);
    const FrameBuffer buffer{bytes.data(), 8, 3, 2, "JRCT"};
    Rct::writePixel(buffer, 2, 1, {0, 255, 0});
    std::int16_t y;
    std::int16_t p1;
    std::int16_t p2;
    // The planes start at 0, 16 and 32; row 1 adds 8 and column 2 adds 4.
    std::memcpy(&y, bytes.data() + 8 + 4, 2);
    std::memcpy(&p1, bytes.data() + 16 + 8 + 4, 2);
    std::memcpy(&p2, bytes.data() + 32 + 8 + 4, 2);
    EXPECT_EQ(127, y);
    EXPECT_EQ(-255, p1);
    EXPECT_EQ(-255, p2);
    EXPECT_EQ((Rgb{0, 255, 0}), Rct::readPixel(buffer, 2, 1));
}

} // namespace
} // namespace vx::sys::pixel
