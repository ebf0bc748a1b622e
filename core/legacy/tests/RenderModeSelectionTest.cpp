/*
 * Checks how a board's capabilities lead to a render kind, and how NazoDrawing keeps its settings
 * when its modes are rebuilt. Capabilities start from the board's defaults, take in a descriptor
 * and are then limited for the board; initialRenderKind() reads the result. The drawing tests send
 * through a recording link and look at the bytes after a flush. The last test covers the split of
 * a colour into a 16-bit and an 8-bit plane.
 */
#include "core/legacy/device/RenderModeSelection.h"
#include "core/legacy/device/BoardCapabilities.h"
#include "core/legacy/device/NazoDrawing.h"
#include "core/legacy/render/Planes.h"
#include "core/legacy/tests/LegacyTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace vx::nazo;
using namespace vx::nazo::test;

TEST(RenderModeSelection, InitialKindComesFromTheCapabilities) {
    struct Case {
        const char* name;
        std::uint8_t rl, rawRl, rlx, diff, padding;
        std::uint16_t rdiff;
        std::uint32_t kind;
        std::int32_t flags;
    };
    // The diff mode decides first: 1 and 2 give kind 4, 3 gives kind 5. With 0 or an unknown value
    // such as 9, the choice falls to rlx (3), then raw/run-length (2), run-length (1) and raw (0).
    // In the first two rows the flags 0xD1 are rdiff 0xD0 together with padding 1.
    for (const Case& c :
         {Case{"Dunmo 0x110", 1, 1, 1, 0, 1, 0xD0, 3, 0xD1},
          Case{"Dunmo", 1, 1, 1, 2, 1, 0xD0, 4, 0xD1}, Case{"diff 1", 1, 1, 1, 1, 0, 0, 4, 0x80},
          Case{"diff 3", 1, 1, 1, 3, 0, 0, 5, 0}, Case{"raw only", 0, 0, 0, 0, 0, 0, 0, 0},
          Case{"run-length only", 1, 0, 0, 0, 0, 0, 1, 0},
          Case{"raw/run-length last", 1, 1, 0, 9, 0, 0, 2, 0}}) {
        NazoCapabilities capabilities;
        capabilities.rlMode = c.rl;
        capabilities.rawRlMode = c.rawRl;
        capabilities.rlxMode = c.rlx;
        capabilities.diffMode = c.diff;
        capabilities.diffPadding = c.padding;
        capabilities.rdiffFlags = c.rdiff;
        const RenderKind kind = initialRenderKind(capabilities);
        EXPECT_EQ(kind.kind, c.kind) << c.name;
        EXPECT_EQ(kind.flags, c.flags) << c.name;
    }
}

TEST(RenderModeSelection, BoardsStartInTheirKinds) {
    struct Case {
        BoardIdentity board;
        std::uint32_t kind;
        std::int32_t flags;
        std::uint8_t channels;
    };
    for (const Case& c :
         {Case{{BoardKind::Dunmo, 0x110}, 3, 0xD1, 1}, Case{{BoardKind::Dunmo, 0x120}, 4, 0xD1, 1},
          Case{{BoardKind::Pirra, 0x200, 0, 2}, 4, 0, 2},
          Case{{BoardKind::Fpga, 0x300}, 3, 0, 1}}) {
        NazoCapabilities capabilities;
        defaultCapabilities(c.board, capabilities);
        // A descriptor that sets nothing, then the board's limits.
        const std::uint8_t empty[] = {1, 0, 0};
        applyCapabilityDescriptor(capabilities, empty, sizeof(empty));
        // The limits come after the descriptor because they must hold whatever the descriptor set,
        // and the kind is chosen from the limited values.
        limitCapabilities(c.board, capabilities);
        const RenderKind kind = initialRenderKind(capabilities);
        EXPECT_EQ(kind.kind, c.kind) << c.board.productId;
        EXPECT_EQ(kind.flags, c.flags) << c.board.productId;
        EXPECT_EQ(capabilities.protoEngineChannels, c.channels) << c.board.productId;
        EXPECT_EQ(capabilities.kind, 0x1000000u + c.board.productId);
    }
    NazoCapabilities pirra;
    const BoardIdentity variant3{BoardKind::Pirra, 0x200, 3, 1};
    defaultCapabilities(variant3, pirra);
    // These assignments stand in for values from a descriptor; for this board, limiting brings
    // both down.
    pirra.maxArea = 4000000;
    pirra.protoEngineChannels = 2;
    limitCapabilities(variant3, pirra);
    EXPECT_EQ(pirra.maxArea, 614400);
    EXPECT_EQ(pirra.protoEngineChannels, 1);
    NazoCapabilities dunmo;
    const BoardIdentity variant1{BoardKind::Dunmo, 0x120, 1};
    defaultCapabilities(variant1, dunmo);
    EXPECT_EQ(dunmo.maxArea, 2000000);
    dunmo.maxArea = 3000000;
    limitCapabilities(variant1, dunmo);
    EXPECT_EQ(dunmo.maxArea, 3000000) << "a nonzero variant keeps the descriptor's value";
}

TEST(RenderModeSelection, EnablingTheCacheRebuildsTheModesInTheirCachedForms) {
    RecordingConn link;
    NazoDrawing drawing(link, NazoCapabilities{});
    const std::vector<std::uint16_t> span = {1, 2, 3};
    drawing.draw16Span(0x100, 3, span.data());
    drawing.draw16Span(0x100, 3, span.data());
    drawing.flush(false, false);
    // 13 bytes a span: six of header, then a literal count and three two-byte samples.
    EXPECT_EQ(link.bytesOf(0).size(), 2u * (6 + 7)) << "without cache every span is sent";
    link.clear();
    // The cache is indexed by the 24-bit display address, so it has to span all 2^24 bytes. It
    // starts at zero and the samples are nonzero, which is why the first span is still sent whole.
    std::vector<std::uint8_t> cache((1u << 24) + 4, 0);
    drawing.setShadow(cache.data());
    drawing.draw16Span(0x100, 3, span.data());
    drawing.draw16Span(0x100, 3, span.data());
    drawing.flush(false, false);
    EXPECT_EQ(link.bytesOf(0).size(), 6u + 7) << "the second span matches the cache";
}

TEST(RenderModeSelection, RebuiltModesKeepTheLineCopySwitch) {
    std::mt19937 random(3);
    std::vector<std::uint16_t> rows(4 * 20);
    // Samples lie between 1 and 0xFFFE, so none equals the zeros in the new cache and no row is
    // skipped as unchanged.
    for (std::uint16_t& sample : rows)
        sample = static_cast<std::uint16_t>(1 + random() % 0xFFFE);
    for (const bool lineCopy : {true, false}) {
        RecordingConn link;
        NazoCapabilities capabilities;
        capabilities.diffMode = 2;
        NazoDrawing drawing(link, capabilities);
        // The switch is set before the cache and the quality, so it has to survive the changes
        // those two calls make to the modes.
        drawing.setLineCopy(lineCopy);
        std::vector<std::uint8_t> cache((1u << 24) + 4, 0);
        drawing.setShadow(cache.data());
        drawing.setQuality(32);
        drawing.draw16Rows(0x1000, 0x100, 20, 4, rows.data(), 20);
        drawing.flush(false, false);
        const std::string text = hexText(link.bytesOf(0));
        EXPECT_EQ(text.find("AF 6A") != std::string::npos, lineCopy) << text;
    }
}

TEST(Planes, SplitAndRebuildEveryColour) {
    EXPECT_EQ(plane16Of(0xFF, 0xFF, 0xFF), 0xFFFF);
    EXPECT_EQ(plane8Of(0xFF, 0xFF, 0xFF), 0xFF);
    // The 16-bit plane takes the upper 5, 6 and 5 bits of red, green and blue, and the 8-bit plane
    // the lower 3, 2 and 3 that remain. For 0x12, 0x34, 0x56 that is 0x11AA and 0x46.
    EXPECT_EQ(plane16Of(0x12, 0x34, 0x56), (0x12 >> 3) << 11 | (0x34 >> 2) << 5 | 0x56 >> 3);
    EXPECT_EQ(plane8Of(0x12, 0x34, 0x56), (0x12 & 7) << 5 | (0x34 & 3) << 3 | (0x56 & 7));
    // The step adds 1 to red, 3 to green and 7 to blue, plus carries, so 254 colours with varied
    // low bits are tried instead of all 2^24.
    for (std::uint32_t rgb = 0; rgb < (1u << 24); rgb += 0x010307) {
        const auto r = static_cast<std::uint8_t>(rgb >> 16),
                   g = static_cast<std::uint8_t>(rgb >> 8), b = static_cast<std::uint8_t>(rgb);
        ASSERT_EQ(rgbOfPlanes(plane16Of(r, g, b), plane8Of(r, g, b)), rgb);
    }
}
