/*
 * Pins down the exact text and the limits of the conversions between numbers, bytes and text,
 * mostly through small tables of input and expected result. Malformed input is treated differently
 * by each function: some throw, some return an empty or zero result, and some stop at the first
 * character that does not fit. Callers depend on these differences, so the edge cases matter more
 * here than the plain ones.
 */
#include "core/sys/text/HexText.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace vx::sys {
namespace {

TEST(HexText, FixedWidthUpperCaseHex) {
    EXPECT_EQ(U8ToHexString(0x0A), "0A");
    EXPECT_EQ(U16ToHexString(0xAB), "00AB");
    EXPECT_EQ(U32ToHexString(0xC0000005), "C0000005");
    EXPECT_EQ(U64ToHexString(std::uint64_t{0x1}), "0000000000000001");
    int local = 0;
    // The address differs from run to run, so only the width is checked.
    EXPECT_EQ(U64ToHexString(&local).size(), 16u);
    const std::uint8_t bytes[] = {0x00, 0x7F, 0xFF};
    EXPECT_EQ(bytesToHexString(bytes, 3), "007FFF");
}

TEST(HexText, HexTextToBytes) {
    EXPECT_EQ(hexStringToBytes("0a1B"), (std::vector<std::uint8_t>{0x0A, 0x1B}));
    // An odd number of digits gives no bytes at all, whereas a character that is no hex digit
    // counts as 0 below: "zz1z" becomes 00 and 10.
    EXPECT_TRUE(hexStringToBytes("abc").empty());
    EXPECT_EQ(hexStringToBytes("zz1z"), (std::vector<std::uint8_t>{0x00, 0x10}));
}

TEST(HexText, HexStringToU16) {
    EXPECT_EQ(HexStringToU16("ffff"), 65535);
    // An empty text is accepted as 0; more than four digits or a wrong character throws.
    EXPECT_EQ(HexStringToU16(""), 0);
    EXPECT_EQ(HexStringToU16("1aB"), 0x1AB);
    try {
        HexStringToU16("12345");
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "String passed to HexStringToU16 is too long");
    }
    try {
        HexStringToU16("12G");
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Invalid hex digit in HexStringToU16");
    }
}

TEST(HexText, ReadsARunOfHexDigitsUpToALimit) {
    struct Case {
        const char* text;
        std::size_t start;
        std::size_t maxDigits;
        std::size_t digits;
        std::uint64_t value;
    };
    const std::size_t any = std::string::npos;
    // In the 19-digit case the first eight digits give 0x12345678, which still fits 32 bits. The
    // ninth makes it 0x123456789, and the other ten are counted and skipped but no longer added,
    // so a caller can detect overflow by comparing with 0xFFFFFFFF.
    const Case cases[] = {
        {"", 0, any, 0, 0},
        {"g1", 0, any, 0, 0},
        {"-1", 0, any, 0, 0},
        {"0aF9", 0, any, 4, 0x0AF9},
        {"USB_1aBc_x", 4, any, 4, 0x1ABC},
        {"12345", 0, 4, 4, 0x1234},
        {"AB-CD", 0, 2, 2, 0xAB},
        {"A-CD", 0, 2, 1, 0xA},
        {"12G", 0, any, 2, 0x12},
        {"FFFFFFFF", 0, any, 8, 0xFFFFFFFF},
        // Past 32 bits the number stops growing but stays out of 32-bit reach, however long.
        {"100000000", 0, any, 9, 0x100000000},
        {"123456789ABCDEF0123", 0, any, 19, 0x123456789},
        {"12", 2, any, 0, 0},
    };
    for (const Case& c : cases) {
        std::size_t at = c.start;
        // A start value other than 0 shows that the function writes the result even when it finds
        // no digit.
        std::uint64_t value = 99;
        EXPECT_EQ(readHexNumber(c.text, at, value, c.maxDigits), c.digits) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(at, c.start + c.digits) << c.text;
    }
}

TEST(HexText, NumbersAndTruthValues) {
    EXPECT_EQ(intToString(-42), "-42");
    EXPECT_EQ(int64ToString(-9000000000LL), "-9000000000");
    EXPECT_EQ(boolToYesNo(true), "yes");
    EXPECT_EQ(boolToYesNo(false), "no");
    // Leading blanks are skipped and reading stops at the first character that is no digit; a
    // number too large for 32 bits is held at the maximum.
    EXPECT_EQ(textToInt("  -17xyz"), -17);
    EXPECT_EQ(textToInt("x1"), 0);
    EXPECT_EQ(textToInt("99999999999"), 2147483647);
    struct Case {
        const char* text;
        bool value;
    };
    const Case cases[] = {{"yes", true}, {"True", true}, {"7", true},
                          {"no", false}, {"0", false},   {"x", false}};
    for (const Case& c : cases)
        EXPECT_EQ(textToBool(c.text), c.value) << c.text;
}

TEST(HexText, RecordsInLogLines) {
    // Types local to the test are enough, because the print functions ask only for members with
    // these names.
    struct Rect {
        int x, y, width, height;
    };
    struct Point {
        int x, y;
    };
    struct Size {
        int width, height;
    };
    std::ostringstream out;
    printRect(out, Rect{-10, 20, 640, 480});
    out << " ";
    printPoint(out, Point{3, -4});
    out << " ";
    printSize(out, Size{1920, 1080});
    out << " ";
    printIntPair(out, 1, -2);
    out << " ";
    printVersion(out, VersionTriple{3, 10, 255});
    EXPECT_EQ(out.str(), "[-10,20 640x480] 3,-4 1920x1080 (1,-2) 3.10.255");
    // The inner parentheses keep the macro from taking the commas within the braces as argument
    // separators.
    EXPECT_EQ((VersionTriple{1, 2, 3}), (VersionTriple{1, 2, 3}));
    EXPECT_NE((VersionTriple{1, 2, 3}), (VersionTriple{1, 2, 4}));
}

TEST(HexText, RandomNumbersStayInRange) {
    EXPECT_EQ(randomInRange(5, 5), 5);
    // The range from 0 to 0x7FFFFFFF holds 2^31 numbers, one more than a signed 32-bit count can
    // express.
    EXPECT_EQ(randomInRange(0, 0x7FFFFFFF), 0) << "2^31 numbers or more give the lower bound";
    for (int i = 0; i < 1000; ++i) {
        // The bounds are given in reverse on purpose; the result must still lie between 1 and 10.
        const std::int32_t r = randomInRange(10, 1);
        EXPECT_GE(r, 1);
        EXPECT_LE(r, 10);
        EXPECT_GE(random31(), 0);
    }
}

} // namespace
} // namespace vx::sys
