/*
 * Checks how video modes become the numbers and bytes the device works with, and back again.
 * Counts turn into shift register codes, a mode into a timing block or a device descriptor, and a
 * mode with a memory size into a page layout. Expected values are written out, so a change of byte
 * order, unit or rounding fails here. The same mode builder feeds the timing block, descriptor and
 * layout tests.
 */
#include "core/legacy/device/TimingCodes.h"
#include "core/legacy/tests/ErrorCodeOf.h"

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::nazo;

namespace {

sys::VideoMode timingMode(std::int32_t w, std::int32_t h, std::int32_t r, std::int32_t depth) {
    return sys::VideoMode(sys::VideoTiming(w, h, r), depth);
}

} // namespace

TEST(CounterCodes, FollowTheShiftRegisterSequences) {
    EXPECT_EQ(counterCode(11, 0), 0x7FF);
    EXPECT_EQ(counterCode(11, 1), 0x7FE);
    EXPECT_EQ(counterCode(11, 3), 0x7F9);
    EXPECT_EQ(counterCode(16, 0), 0xFFFF);
    EXPECT_EQ(counterCode(16, 10), 0xFCA7);
    // 2046 is the last count 11 bits can hold: the register has 2^11 - 1 = 2047 states other than
    // 0, numbered from 0.
    for (const std::uint32_t bits : {11u, 16u})
        for (const std::uint32_t value : {0u, 1u, 100u, 2046u})
            EXPECT_EQ(counterCount(bits, counterCode(bits, value)), value) << bits;
    EXPECT_EQ(test::errorCodeOf([] { counterCode(12, 1); }), 11);
    EXPECT_EQ(test::errorCodeOf([] { counterCount(11, 0); }), 11) << "state 0 is never reached";
}

TEST(TimingBlock, CarriesTheClockInFiveKilohertzUnitsLowByteFirst) {
    const auto block = encodeTimingBlock(timingMode(640, 480, 60, 16), 11);
    ASSERT_EQ(timingMode(640, 480, 60, 16).pixelClock, 25175u);
    // 25,175 kHz / 5 = 5035 = 0x13AB, stored as AB, 13. The sizes further down are stored the
    // other way round, high byte first.
    EXPECT_EQ(block[25], 0x01);
    EXPECT_EQ(block[26], 0x01);
    EXPECT_EQ(block[27], 0xAB);
    EXPECT_EQ(block[28], 0x13);
    EXPECT_EQ(block[0] & 1, 0) << "16 bits per pixel";
    EXPECT_EQ(block[15] << 8 | block[16], 640);
    EXPECT_EQ(block[23] << 8 | block[24], 480);

    sys::VideoMode fastest = timingMode(640, 480, 60, 24);
    // 65,535 * 5 = 327,675 is the last clock that fits two bytes. For 327,676 a truncating
    // division would still give 65,535, yet the encoder has to refuse it rather than send a slower
    // clock.
    fastest.pixelClock = 327675;
    const auto top = encodeTimingBlock(fastest, 16);
    EXPECT_EQ(top[27], 0xFF);
    EXPECT_EQ(top[28], 0xFF);
    EXPECT_EQ(top[0] & 1, 1);
    fastest.pixelClock = 327676;
    try {
        encodeTimingBlock(fastest, 16);
        ADD_FAILURE() << "327,676 kHz encoded";
    } catch (const sys::InternalError& e) {
        EXPECT_EQ(e.getText(), L"Pixel clock too large to encode");
    }
}

TEST(DeviceDescriptor, ByteNineteenNamesTheClockAndTheHeadRoundTrips) {
    const sys::VideoMode mode = timingMode(1024, 768, 60, 16);
    std::uint8_t d[30] = {};
    encodeDescriptorHead(mode, d);
    const sys::VideoMode back = decodeDescriptorMode(d);
    EXPECT_EQ(back.horizontal.active, 1024);
    EXPECT_EQ(back.vertical.active, 768);
    EXPECT_EQ(back.horizontal.total, mode.horizontal.total);
    EXPECT_EQ(back.vertical.total, mode.vertical.total);
    EXPECT_EQ(back.bitsPerPixel, 16);
    const std::uint32_t clocks[] = {65000, 49500, 25175, 108000};
    for (std::uint8_t code = 0; code < 4; ++code) {
        // Only the low two bits select the clock, so the other bits of the byte are kept while all
        // four codes are tried.
        d[19] = static_cast<std::uint8_t>((d[19] & ~3) | code);
        EXPECT_EQ(decodeDescriptorMode(d).pixelClock, clocks[code]) << int{code};
    }
}

TEST(DeviceDescriptor, DeviceLessLinksAnswerOnlyTheOneByteRequestZero) {
    std::uint8_t reply[30] = {};
    const std::uint8_t zero = 0;
    const std::uint8_t six = 6;
    ASSERT_EQ(answerEmulatedQuery(0x3000, &zero, 1, reply, 30), 30u);
    EXPECT_EQ(reply[28], 0x30);
    EXPECT_EQ(reply[29], 0x00);
    EXPECT_EQ(decodeDescriptorMode(reply).horizontal.active, 1280);
    EXPECT_EQ(decodeDescriptorMode(reply).vertical.active, 1024);
    std::uint8_t untouched[30] = {};
    EXPECT_EQ(answerEmulatedQuery(0x200, &six, 1, untouched, 30), 0u);
    // A reply buffer shorter than the 30-byte descriptor gets nothing, not a shortened answer.
    EXPECT_EQ(answerEmulatedQuery(0x200, &zero, 1, untouched, 16), 0u);
    EXPECT_EQ(untouched[0], 0);
}

TEST(BoardPageLayout, PagesFitTheMemoryAndAnEmptyModeDividesNothing) {
    const BoardPageLayout small = computeLayout(timingMode(800, 600, 60, 24), 0x200000);
    // 800 * 600 * 3 = 1,440,000, and twice that is more than 2,097,152.
    EXPECT_EQ(small.pages, 1) << "1,440,000 bytes fit once into 2 MiB";
    const BoardPageLayout big = computeLayout(timingMode(1280, 1024, 60, 24), 0x1000000);
    // Four pictures of 3,932,160 bytes would fit into 16 MiB, but the layout makes two pages of 8
    // MiB.
    EXPECT_EQ(big.pages, 2);
    EXPECT_EQ(big.pageSize, 0x800000);
    // The 16-bit plane takes 2,621,440 bytes and starts half of that before the 4 MiB mark, so it
    // is centred in the page. The 8-bit plane starts half its 1,310,720 bytes before the 8 MiB
    // mark.
    EXPECT_EQ(big.plane16Offset, 0x400000 - 1280 * 1024);
    EXPECT_EQ(big.plane8Offset, 0x800000 - 1280 * 1024 / 2);
    // A default mode has no picture size to divide by, so the whole memory becomes one page.
    const BoardPageLayout none = computeLayout(sys::VideoMode(), 0x1000000);
    EXPECT_EQ(none.pages, 1);
    EXPECT_EQ(none.pageSize, 0x1000000);
}
