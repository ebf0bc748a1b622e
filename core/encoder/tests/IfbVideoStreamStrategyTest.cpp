// The frame-store heads' video stream strategy: frames laid out in the store, checked, then
// handed over with their address table or rolled back; and the frame completion it raises.

#include "core/encoder/stream/IfbVideoStreamStrategy.h"
#include "core/encoder/framestore/IfbAddressCalculatorImpl.h"
#include "core/encoder/tests/AssertScope.h"
#include "core/encoder/tests/CallLogBlockWriter.h"

#include <gtest/gtest.h>

namespace vx::nazo::vx3::encoder {
namespace {

using Calls = std::vector<std::string>;

class CompletionLog final : public sys::EventTemplate<FrameCompleteEvent>::Handler {
public:
    void handle(const sys::EventTemplate<FrameCompleteEvent>::Source*,
                const FrameCompleteEvent& event) override {
        frames.push_back(event.frameId);
    }
    std::vector<std::uint32_t> frames;
};

struct IfbHead {
    IfbHead() : store(1 << 20) {
        strategy = std::make_unique<IfbVideoStreamStrategy>(
            std::make_unique<test::CallLogBlockWriter>(log), store);
        strategy->addHandler(&completions);
        strategy->start();
    }
    ~IfbHead() { strategy->removeHandler(&completions); }

    // One frame of `tiles` stored tiles of `tileBytes` each, on a frame of the given size.
    void frame(std::uint32_t id, StreamFrameSize size, std::uint32_t tiles,
               std::uint16_t tileBytes = 100, bool aborted = false) {
        strategy->beginFrame(id, size, {64, 200}, false);
        for (std::uint32_t key = 0; key < tiles; ++key)
            store.allocate(tileBytes, static_cast<std::int32_t>(key));
        strategy->endFrame(id, aborted);
    }

    test::AssertScope asserts;
    test::BlockWriterLog log;
    IfbAddressCalculatorImpl store;
    CompletionLog completions;
    std::unique_ptr<IfbVideoStreamStrategy> strategy;
};

TEST(IfbVideoStreamStrategy, HandsOverACheckedFrameWithItsAddressTable) {
    IfbHead head;
    head.frame(7, {128, 20}, 4); // 2 x 2 tiles, the height rounded up to 32
    EXPECT_EQ(head.log.calls,
              (Calls{"commitFrame", "acceptFrame", "writeFrameTable", "flushAndWait"}));
    EXPECT_EQ(head.log.committedQualities.front(), (std::vector<std::uint8_t>{64, 200}));
    ASSERT_EQ(head.log.tables.size(), 1u);
    EXPECT_EQ(head.log.tables[0].addresses.size(), 4u);
    EXPECT_EQ(head.log.tables[0].entries, 2320u);
    EXPECT_EQ(head.log.tables[0].tag, 0);
    EXPECT_FALSE(head.strategy->conformance().overrun);
    EXPECT_EQ(head.store.currentBuffer(), 1);
    EXPECT_EQ(head.completions.frames, (std::vector<std::uint32_t>{7}));
    EXPECT_EQ(head.asserts.count(), 0u);
}

TEST(IfbVideoStreamStrategy, RollsBackAFrameThatCannotBeShownAndStillCompletesIt) {
    struct Case {
        const char* what;
        StreamFrameSize size;
        std::uint32_t tiles;
        std::uint16_t tileBytes;
        bool aborted;
        std::size_t asserts;
    };
    const Case cases[] = {
        {"a tile over its limit", {128, 32}, 4, 2100, false, 0},
        {"a missing tile", {128, 32}, 3, 100, false, 0},
        {"an aborted frame", {128, 32}, 4, 100, true, 0},
        // 60 x 135 tiles: more than the table lists.
        {"a 3840 x 2160 frame", {3840, 2160}, 4, 100, false, 0},
    };
    for (const Case& c : cases) {
        IfbHead head;
        head.frame(3, c.size, c.tiles, c.tileBytes, c.aborted);
        EXPECT_EQ(head.log.calls, (Calls{"commitFrame", "rejectFrame", "flushAndWait"})) << c.what;
        EXPECT_TRUE(head.strategy->conformance().overrun) << c.what;
        EXPECT_EQ(head.store.currentBuffer(), 0) << c.what;
        EXPECT_EQ(head.completions.frames, (std::vector<std::uint32_t>{3})) << c.what;
        EXPECT_EQ(head.asserts.count(), c.asserts) << c.what;
    }
}

TEST(IfbVideoStreamStrategy, ReportsFramesOpenedTwiceOrClosedUnopened) {
    IfbHead head;
    head.strategy->endFrame(1, false);
    EXPECT_EQ(head.asserts.count(), 1u);
    // Nothing was reserved for it: it is not handed over.
    EXPECT_EQ(head.log.calls, (Calls{"rejectFrame", "flushAndWait"}));
    head.log.calls.clear();
    head.strategy->beginFrame(2, {128, 32}, {64}, false);
    head.strategy->beginFrame(2, {128, 32}, {64}, false);
    EXPECT_EQ(head.asserts.count(), 2u);
    EXPECT_EQ(head.completions.frames, (std::vector<std::uint32_t>{1}));
}

TEST(IfbVideoStreamStrategy, BlankSendsAnEmptyTableAndResumeTheStoredFrameAgain) {
    IfbHead head;
    head.frame(1, {128, 32}, 4);
    head.log = {};
    head.strategy->blank();
    EXPECT_EQ(head.log.calls, (Calls{"writeEmptyFrameTable", "flushAndWait"}));
    ASSERT_EQ(head.log.tables.size(), 1u);
    EXPECT_TRUE(head.log.tables[0].addresses.empty());
    EXPECT_EQ(head.store.currentBuffer(), 0);

    head.log = {};
    head.strategy->resume();
    EXPECT_EQ(head.log.calls, (Calls{"resend", "acceptFrame", "writeFrameTable", "flushAndWait"}));
    ASSERT_EQ(head.log.tables.size(), 1u);
    EXPECT_EQ(head.log.tables[0].tag, 3);
    EXPECT_EQ(head.store.currentBuffer(), 1);
    // Neither is a frame.
    EXPECT_EQ(head.completions.frames, (std::vector<std::uint32_t>{1}));
}

TEST(IfbVideoStreamStrategy, ResetStoreStartsTheFrameOnAnEmptyHalf) {
    IfbHead head;
    head.frame(1, {128, 32}, 4);
    head.frame(2, {128, 32}, 4);
    // Back on the first half, whose four tiles are still stored: a fresh store forgets them, so
    // a frame that stores only three is incomplete.
    head.strategy->beginFrame(3, {128, 32}, {64}, true);
    for (std::int32_t key = 0; key < 3; ++key)
        head.store.allocate(100, key);
    head.strategy->endFrame(3, false);
    EXPECT_TRUE(head.strategy->conformance().overrun);
}

} // namespace
} // namespace vx::nazo::vx3::encoder
