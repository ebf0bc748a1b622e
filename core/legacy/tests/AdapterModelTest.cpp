/*
 * Feeds hand-written command streams to the adapter model and checks the registers, counters and
 * memory they leave behind. One test runs a single stream of valid commands, the other a list of
 * broken streams that must each raise DecodeError.
 */
#include "core/legacy/tests/LegacyTestSupport.h"

#include <gtest/gtest.h>

using namespace vx::nazo::test;

TEST(AdapterModel, ExecutesEveryCommandForm) {
    AdapterModel model;
    model.setRowStride(0x100);
    // The order matters: 68 writes 0x1234 and 0xABCD at 0x100, 6A copies both to 0x200, and 7A
    // repeats them at 0x300 from one stride of 0x100 above. In the 63 command the literals 01 02
    // are followed by three more 02 and a literal 03, which makes its six samples.
    model.execute(hex("AF 20 07 33 00 00 AF A0 AF 40 04 "
                      "AF 60 00 00 10 03 01 02 03 "
                      "AF 61 00 00 20 05 02 07 03 08 "
                      "AF 63 00 00 30 06 02 01 02 03 01 03 "
                      "AF 62 00 00 40 03 00 00 10 "
                      "AF 68 00 01 00 02 12 34 AB CD "
                      "AF 6A 00 02 00 02 00 01 00 "
                      "AF 7A 00 03 00 02 01 "
                      "AF 70 00 00 50 03 15 0C 00 "
                      "AF 73 00 00 60 08 0A 28"));
    EXPECT_EQ(model.registers().at(7), 0x33);
    EXPECT_EQ(model.endOfFrames(), 1u);
    EXPECT_EQ(model.waits(), 1u);
    const auto bytes = [&](std::uint32_t at, std::size_t n) {
        std::vector<std::uint8_t> out;
        for (std::size_t i = 0; i < n; ++i)
            out.push_back(model.byteAt(at + static_cast<std::uint32_t>(i)));
        return hexText(out);
    };
    EXPECT_EQ(bytes(0x10, 3), "01 02 03");
    EXPECT_EQ(bytes(0x20, 5), "07 07 08 08 08");
    EXPECT_EQ(bytes(0x30, 6), "01 02 02 02 02 03");
    EXPECT_EQ(bytes(0x40, 3), "01 02 03");
    EXPECT_EQ(model.sampleAt(0x100), 0x1234);
    EXPECT_EQ(model.sampleAt(0x202), 0xABCD);
    EXPECT_EQ(model.sampleAt(0x302), 0xABCD) << "row repeat from one stride above";
    EXPECT_EQ(bytes(0x50, 3), "0A 0A 0B");
    // The 73 form spends one difference on four samples: 0A four times, then 0A + 28 = 32 four
    // times.
    EXPECT_EQ(bytes(0x60, 8), "0A 0A 0A 0A 32 32 32 32");
}

TEST(AdapterModel, RejectsMalformedStreams) {
    for (const char* text :
         {"AF 99 00 00 00 01", "AF 61 00 00 00 02 03 07", "AF 60 00 00 00 04 01",
          "AF 63 00 00 00 04 01 05 09", "AF 78 00 00 00 01 00", "12", "AF 73 00 00 00 03 01",
          "AF 7A 00 00 00 02 05", "AF E0 00 00 00 00 02 00"}) {
        AdapterModel model;
        EXPECT_THROW(model.execute(hex(text)), DecodeError) << text;
    }
}
