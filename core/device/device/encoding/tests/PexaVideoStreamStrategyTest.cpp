// The page-drawing heads' video stream strategy: what it asks of the block writer and which flush
// notifications become a frame's completion.

#include "core/device/device/encoding/PexaVideoStreamStrategy.h"
#include "core/encoder/tests/AssertScope.h"
#include "core/encoder/tests/CallLogBlockWriter.h"

#include <gtest/gtest.h>

namespace vx::nazo::vx3::encoder {
namespace {

using Calls = std::vector<std::string>;
using FlushSource = sys::EventTemplate<sys::AsyncFlushEvent>::Source;

// Its flush notifications come from a transport that other writers share.
class SharedTransportWriter final : public test::CallLogBlockWriter {
public:
    // Both references are only borrowed: the log and the transport have to outlive the writer, and
    // so the strategy that owns it.
    SharedTransportWriter(test::BlockWriterLog& log, FlushSource& transport)
        : CallLogBlockWriter(log), transport_(transport) {}
    // The strategy registers itself on whatever source this returns, so strategies with separate
    // writers all hear every notification of one transport.
    FlushSource& asyncFlushSource() override { return transport_; }

private:
    FlushSource& transport_;
};

// Keeps frame ids in order of arrival, so a completion raised twice would show as a repeated
// entry.
class Completions final : public sys::EventTemplate<FrameCompleteEvent>::Handler {
public:
    void handle(const sys::EventTemplate<FrameCompleteEvent>::Source*,
                const FrameCompleteEvent& event) override {
        frames.push_back(event.frameId);
    }
    std::vector<std::uint32_t> frames;
};

// Members are destroyed in reverse order, so the strategy, with the writer it owns, goes before
// the log and the completions it refers to. The transport passed in must outlive the whole head,
// because the strategy's destructor unregisters from it.
struct PageHead {
    PageHead(FlushSource& transport, bool korren = false) {
        auto writer = std::make_unique<SharedTransportWriter>(log, transport);
        if (korren)
            strategy = std::make_unique<KorrenVideoStreamStrategy>(std::move(writer));
        else
            strategy = std::make_unique<PexaVideoStreamStrategy>(std::move(writer));
        strategy->addHandler(&completions);
    }
    // Runs while the strategy still exists; the members are destroyed only after this body.
    ~PageHead() { strategy->removeHandler(&completions); }

    test::BlockWriterLog log;
    Completions completions;
    std::unique_ptr<PexaVideoStreamStrategy> strategy;
};

TEST(PexaVideoStreamStrategy, PresentsEveryFrameAndFlushesItWithItsTag) {
    for (const bool korren : {false, true}) {
        test::AssertScope asserts;
        FlushSource transport;
        PageHead head(transport, korren);
        head.strategy->start();
        // Of these arguments only the qualities reach the block writer; the strategy ignores the
        // size and the reset flag.
        head.strategy->beginFrame(7, {1920, 1080}, {40, 90}, true);
        head.strategy->endFrame(7, false);
        head.strategy->blank();
        head.strategy->resume();
        // In order: start gives sendPages; beginFrame gives commitFrame and flush; endFrame gives
        // flush, present, sendPages and flushAsync; blank adds nothing; resume gives resetPages
        // and flushAndWait.
        EXPECT_EQ(head.log.calls, (Calls{"sendPages", "commitFrame", "flush", "flush", "present",
                                         "sendPages", "flushAsync", "resetPages", "flushAndWait"}))
            << korren;
        EXPECT_EQ(head.log.committedQualities.front(), (std::vector<std::uint8_t>{40, 90}));
        // Stops the test here when no token was logged, since the next lines index the first one.
        ASSERT_EQ(head.log.tokens.size(), 1u);
        EXPECT_EQ(head.log.tokens[0].frame, 7u);
        EXPECT_EQ(head.log.tokens[0].value, head.strategy->tag());
        // Complete only once the transport has delivered it.
        EXPECT_TRUE(head.completions.frames.empty());
        // Plays the transport's part: the strategy compares the tag in the event with its own and
        // raises the completion within this call, so the result can be checked right after.
        transport.notify({7, 0, head.strategy->tag()});
        EXPECT_EQ(head.completions.frames, (std::vector<std::uint32_t>{7}));
        const ConformanceResult none = head.strategy->conformance();
        EXPECT_EQ(none.frameUtilisation, 0.0f);
        EXPECT_FALSE(none.overrun);
        EXPECT_EQ(asserts.count(), 0u);
    }
}

TEST(PexaVideoStreamStrategy, IgnoresTheFlushesOfOtherStrategiesOnTheSameTransport) {
    FlushSource transport;
    PageHead first(transport);
    PageHead second(transport);
    // Tags are drawn at random; were the two equal, the second head would rightly accept the first
    // one's flush and the checks below would mean nothing.
    ASSERT_NE(first.strategy->tag(), second.strategy->tag());
    // No beginFrame is needed first: the strategy keeps no state per frame, and a completion
    // depends only on the tag in the event.
    first.strategy->endFrame(3, false);
    transport.notify({3, 0, first.strategy->tag()});
    // A foreign tag alone is enough to drop the event, so frame 4 appears in neither list.
    transport.notify({4, 0, first.strategy->tag() + 1});
    EXPECT_EQ(first.completions.frames, (std::vector<std::uint32_t>{3}));
    EXPECT_TRUE(second.completions.frames.empty());
}

// An aborted frame is an expected outcome (more qualities than the head's units): sent as it
// stands, without an assertion, and its completion still reported.
TEST(PexaVideoStreamStrategy, AnAbortedFrameIsReportedAndStillCompletes) {
    test::AssertScope asserts;
    FlushSource transport;
    PageHead head(transport);
    head.strategy->endFrame(9, true);
    // The abort is logged as a warning, which must not count as a failed assertion.
    EXPECT_EQ(asserts.count(), 0u);
    ASSERT_EQ(head.log.tokens.size(), 1u);
    transport.notify({9, 0, head.strategy->tag()});
    EXPECT_EQ(head.completions.frames, (std::vector<std::uint32_t>{9}));
}

} // namespace
} // namespace vx::nazo::vx3::encoder
