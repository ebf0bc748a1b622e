/*
 * Draws sample spans through the raw, run-length and mixed render modes and compares the exact
 * command bytes. A command is AF, a code, a three-byte address with the high byte first, a sample
 * count and the data; a count of 0 stands for 256. Kind 0 sends raw samples, 1 sends runs, 2 picks
 * the cheaper of the two by stretch, and 3 mixes literals and repeats in one command. With a
 * cache, a mode compares the span with what was sent before, sends the differences and updates the
 * cache.
 */
#include "core/legacy/render/RawRlRenderers.h"
#include "core/legacy/render/RenderModeFactories.h"
#include "core/legacy/tests/LegacyTestSupport.h"

#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>

using namespace vx::nazo;
using namespace vx::nazo::test;

namespace raw_rl_renderers_test {

// Each pair is a count followed by a value, so {{20, 50}} is twenty samples of 50.
std::vector<std::uint8_t> seq8(std::initializer_list<std::pair<int, int>> runs) {
    std::vector<std::uint8_t> samples;
    for (const auto& [count, value] : runs)
        samples.insert(samples.end(), static_cast<std::size_t>(count),
                       static_cast<std::uint8_t>(value));
    return samples;
}

// Values wrap after 255, so ramp8(0, 257) ends in 0.
std::vector<std::uint8_t> ramp8(int from, int count) {
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(count));
    std::iota(samples.begin(), samples.end(), static_cast<std::uint8_t>(from));
    return samples;
}

std::vector<std::uint8_t> cat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::vector<std::uint8_t> times(const std::vector<std::uint8_t>& pattern, int n) {
    std::vector<std::uint8_t> all;
    for (int i = 0; i < n; ++i)
        all.insert(all.end(), pattern.begin(), pattern.end());
    return all;
}

// Each call gets a new bench, so cached spans are compared with a cache of zeros and no call
// affects the next. Kind 3 has its own factory, as the other one rejects it.
template <class T>
std::string drawn(std::int32_t kind, const std::vector<T>& samples, std::uint32_t address = 0x100,
                  bool cached = false) {
    RenderBench bench;
    auto mode = kind == 3
                    ? createRlxRenderMode<T>(kind, 0, cached ? bench.cache.data() : nullptr)
                    : CreateRawRlRenderMode<T>(kind, 0, cached ? bench.cache.data() : nullptr);
    mode->drawSpan(address, static_cast<std::int32_t>(samples.size()), samples.data(),
                   bench.writer);
    return hexText(bench.sent());
}

struct Span8Case {
    const char* name;
    std::int32_t kind;
    std::vector<std::uint8_t> samples;
    std::string expected;
};

} // namespace raw_rl_renderers_test

using namespace raw_rl_renderers_test;

TEST(RawRlRenderers, WriteTheCommandsOfTheirFormats8) {
    const std::string tenRamp = hexText(ramp8(1, 10));
    const std::string high = hexText(ramp8(100, 10));
    // A run costs two bytes, its length and its value. Five times 1,1,2,2 is 20 bytes either way,
    // and a tie goes to raw; five times 1,1,1,2,2,2 is 30 raw against 20 in runs. In mixed
    // commands a literal count and its samples come first, then a count of further repeats of the
    // last literal: 1,2,2,2,2,3 becomes 02 01 02, 03, 01 03. For 300 equal samples the first
    // command holds one literal and 255 repeats, the second one and 43.
    const std::vector<Span8Case> cases = {
        {"raw", 0, {1, 2, 3}, "AF 60 00 01 00 03 01 02 03"},
        {"cost choice splits raw, runs, raw", 2,
         cat({ramp8(1, 10), seq8({{20, 50}}), ramp8(100, 10)}),
         "AF 60 00 01 00 0A " + tenRamp + " AF 61 00 01 0A 14 14 32 AF 60 00 01 1E 0A " + high},
        {"cost choice runs then raw", 2, cat({seq8({{12, 9}}), ramp8(20, 20)}),
         "AF 61 00 01 00 0C 0C 09 AF 60 00 01 0C 14 " + hexText(ramp8(20, 20))},
        {"alternating stays raw", 2, times({1, 2}, 5),
         "AF 60 00 01 00 0A " + hexText(times({1, 2}, 5))},
        {"pairs cost the same: raw", 2, times({1, 1, 2, 2}, 5),
         "AF 60 00 01 00 14 " + hexText(times({1, 1, 2, 2}, 5))},
        {"triples go run-length", 2, times({1, 1, 1, 2, 2, 2}, 5),
         "AF 61 00 01 00 1E" +
             [] {
                 std::string runs;
                 for (int i = 0; i < 5; ++i)
                     runs += " 03 01 03 02";
                 return runs;
             }()},
        {"300 zeros by cost", 2, seq8({{300, 0}}),
         "AF 61 00 01 00 00 00 00 AF 61 00 02 00 2C 2C 00"},
        {"mixed 1,1,1 raw", 3, {1, 1, 1}, "AF 63 00 01 00 03 03 01 01 01"},
        {"mixed 1,1,1,1 repeat", 3, {1, 1, 1, 1}, "AF 63 00 01 00 04 01 01 03"},
        {"mixed short run raw", 3, {1, 2, 2, 2, 3}, "AF 63 00 01 00 05 05 01 02 02 02 03"},
        {"mixed repeat then raw", 3, {7, 7, 7, 7, 8}, "AF 63 00 01 00 05 01 07 03 01 08"},
        {"mixed example", 3, {1, 2, 2, 2, 2, 3}, "AF 63 00 01 00 06 02 01 02 03 01 03"},
        {"mixed 300 of 9", 3, seq8({{300, 9}}),
         "AF 63 00 01 00 00 01 09 FF AF 63 00 02 00 2C 01 09 2B"},
    };
    for (const Span8Case& c : cases)
        EXPECT_EQ(drawn<std::uint8_t>(c.kind, c.samples), c.expected) << c.name;
}

TEST(RawRlRenderers, WriteTheCommandsOfTheirFormats16) {
    // Samples go out high byte first, and a run costs three bytes instead of two.
    const std::vector<std::uint16_t> example = {0x1234, 0x1234, 0xABCD};
    EXPECT_EQ(drawn<std::uint16_t>(0, example), "AF 68 00 01 00 03 12 34 12 34 AB CD");
    EXPECT_EQ(drawn<std::uint16_t>(1, example), "AF 69 00 01 00 03 02 12 34 01 AB CD");
    // Three equal samples already become a repeat here, while the 8-bit form keeps them raw and
    // needs four.
    EXPECT_EQ(drawn<std::uint16_t>(3, {1, 1, 1}), "AF 6B 00 01 00 03 01 00 01 02");
    EXPECT_EQ(drawn<std::uint16_t>(3, {1, 2, 2, 3}),
              "AF 6B 00 01 00 04 04 00 01 00 02 00 02 00 03");
    EXPECT_EQ(drawn<std::uint16_t>(3, {7, 7, 7, 8}), "AF 6B 00 01 00 04 01 00 07 02 01 00 08");
    std::vector<std::uint16_t> pairs;
    for (int i = 0; i < 5; ++i)
        pairs.insert(pairs.end(), {1, 1, 2, 2});
    EXPECT_EQ(drawn<std::uint16_t>(2, pairs).substr(0, 5), "AF 69") << "10 runs cost 30, raw 40";
    EXPECT_EQ(drawn<std::uint16_t>(0, {5}, 0x123456), "AF 68 12 34 56 01 00 05");
}

TEST(RawRlRenderers, SplitSpansIntoCommandsOf256Samples) {
    const std::vector<std::uint8_t> full = ramp8(0, 256);
    // Each byte takes three characters except the last, so 17 characters are the six header bytes.
    EXPECT_EQ(drawn<std::uint8_t>(0, full).substr(0, 17), "AF 60 00 01 00 00");
    std::vector<std::uint8_t> longer = ramp8(0, 257);
    const std::string eight = drawn<std::uint8_t>(0, longer);
    EXPECT_EQ(eight.substr(eight.size() - 20), "AF 60 00 02 00 01 00");
    std::vector<std::uint16_t> wide(257, 7);
    const std::string sixteen = drawn<std::uint16_t>(0, wide);
    // The second command starts 256 samples, or 512 bytes, further on: 0x100 + 0x200 = 0x300.
    EXPECT_EQ(sixteen.substr(sixteen.size() - 23), "AF 68 00 03 00 01 00 07");
    const std::string mixed = drawn<std::uint8_t>(3, ramp8(0, 256));
    // Six header bytes, one literal count and 256 samples make 263.
    EXPECT_EQ(hex(mixed).size(), 263u) << "256 different samples: raw length byte 0";
}

TEST(RawRlRenderers, CachedModesSendOnlyWhatDiffers) {
    // Six unchanged bytes cost no more than the six-byte header of a new command, so they are sent
    // along; with seven, the span is split and the second part starts at 0x0A.
    EXPECT_EQ(drawn<std::uint8_t>(0, {1, 2, 3, 0, 0, 0, 0, 0, 0, 4, 5}, 0, true),
              "AF 60 00 00 00 0B 01 02 03 00 00 00 00 00 00 04 05");
    EXPECT_EQ(drawn<std::uint8_t>(0, {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 4, 5}, 0, true),
              "AF 60 00 00 00 03 01 02 03 AF 60 00 00 0A 02 04 05");
    // Three unchanged bytes at the front are sent along, while seven are skipped and move the
    // address to 0x17. Unchanged bytes at the end are left out.
    EXPECT_EQ(drawn<std::uint8_t>(0, {0, 0, 0, 9, 0, 0}, 0x10, true),
              "AF 60 00 00 10 04 00 00 00 09");
    EXPECT_EQ(drawn<std::uint8_t>(0, {0, 0, 0, 0, 0, 0, 0, 9, 0, 0}, 0x10, true),
              "AF 60 00 00 17 01 09");
    // For 16-bit samples, two unchanged samples are sent along and three, also six bytes, already
    // split the span. The second address is 8 because four samples take eight bytes.
    EXPECT_EQ(drawn<std::uint16_t>(0, {1, 0, 0, 2}, 0, true),
              "AF 68 00 00 00 04 00 01 00 00 00 00 00 02");
    EXPECT_EQ(drawn<std::uint16_t>(0, {1, 0, 0, 0, 2}, 0, true),
              "AF 68 00 00 00 01 00 01 AF 68 00 00 08 01 00 02");

    RenderBench bench;
    auto mode = CreateRawRlRenderMode<std::uint8_t>(2, 0, bench.cache.data());
    const std::vector<std::uint8_t> span = {4, 4, 4, 9, 1};
    mode->drawSpan(0x40, 5, span.data(), bench.writer);
    EXPECT_FALSE(bench.sent().empty());
    mode->drawSpan(0x40, 5, span.data(), bench.writer);
    EXPECT_TRUE(bench.sent().empty()) << "the same span a second time";
    // The cache is indexed by display address: the fourth sample of the span at 0x40 lands at
    // 0x43.
    EXPECT_EQ(bench.cache[0x43], 9);
}

TEST(RawRlRenderers, DrawRowsAtEachStrideAndNothingForNoRows) {
    RenderBench bench;
    auto mode = CreateRawRlRenderMode<std::uint16_t>(0, 0, nullptr);
    const std::vector<std::uint16_t> source = {1, 2, 3, 4, 5, 6};
    mode->drawRows(0x100, 0x400, 2, 0, source.data(), 2, bench.writer);
    EXPECT_TRUE(bench.sent().empty());
    // Two samples per row and three rows, with a destination stride of 0x400 in bytes and a source
    // stride of 2 in samples. The rows start at 0x100, 0x500 and 0x900.
    mode->drawRows(0x100, 0x400, 2, 3, source.data(), 2, bench.writer);
    EXPECT_EQ(hexText(bench.sent()), "AF 68 00 01 00 02 00 01 00 02 AF 68 00 05 00 02 00 03 00 04 "
                                     "AF 68 00 09 00 02 00 05 00 06");
    // For this uncached raw mode a moved base doesn't change the address written.
    mode->baseMoved(0x1000);
    mode->drawSpan(0x100, 1, source.data(), bench.writer);
    EXPECT_EQ(hexText(bench.sent()), "AF 68 00 01 00 01 00 01");
}

TEST(RawRlRenderers, UnknownKindIsRejected) {
    // Kind 3 is valid only for createRlxRenderMode, so a caller must pick the factory by kind
    // before creating a mode.
    EXPECT_THROW(CreateRawRlRenderMode<std::uint8_t>(3, 0, nullptr), std::runtime_error);
}
