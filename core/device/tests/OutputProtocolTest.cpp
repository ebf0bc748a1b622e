/*
 * Checks how an output's configuration is decoded, cached and reported, with a simulated adapter
 * at the far end of the channel. Requests are checked where the adapter receives them, and what
 * the user is told is checked as bytes in the progress queue. getOutputConfig() answers from a
 * cache; refresh() or a plug event for that output makes it take in the adapter's new state.
 * Reading the progress bytes empties the queue, so each comparison covers what was added since the
 * previous one.
 */
#include "core/device/protocol/OutputManagementProtocolImpl.h"
#include "core/device/tests/SimulatedChannel.h"
#include "core/device/topology/ModeFilters.h"
#include "core/device/topology/OutputImpl.h"
#include "tools/nazosim/SampleEdid.h"

#include <gtest/gtest.h>

#include <atomic>

namespace vx::nazo::vx3::device::test {

namespace {

// Builds a configuration reply with the connector kind at payload byte 0, flags at 2, priority at
// 6 and ten 32-bit words from byte 8. The words count up from 100, so a decoded value tells which
// word it came from: 102 can only be the third, at byte 16.
Message outputReply(std::uint8_t kind, std::uint16_t flags, std::size_t payloadBytes = 48) {
    std::vector<std::uint8_t> p(payloadBytes, 0);
    p[0] = kind;
    writeU16(&p[2], flags);
    p[6] = 2;
    // Writes a word only if all four bytes fit. With a 47-byte payload the tenth word would need
    // bytes 44 to 47, so it is left out instead of running past the end.
    for (std::size_t i = 0; i < 10 && 8 + 4 * i + 3 < p.size(); ++i)
        writeU32(&p[8 + 4 * i], static_cast<std::uint32_t>(100 + i));
    return frameMessage(MessageId::OutputConfig, 0, 0, p);
}

class PlugCounter : public sys::EventTemplate<OutputStateChangedEvent>::Handler {
public:
    void handle(const sys::EventTemplate<OutputStateChangedEvent>::Source*,
                const OutputStateChangedEvent& event) override {
        // Stored before the count is raised, so a test that waits for the count sees the kind of
        // that event. Both are atomic because the event may arrive on another thread.
        kind = event.kind;
        ++count;
    }
    std::atomic<int> count{0};
    std::atomic<int> kind{-1};
};

// The output takes references to the channel and the queue, so both are declared before it: they
// are built first and destroyed last.
struct OutputWorld {
    explicit OutputWorld(std::uint8_t number = 0)
        : output(*simulated.channel, number, progress, 1) {}
    std::vector<std::uint8_t> progressBytes() { return progress.receiveAll(); }

    SimulatedChannel simulated;
    sys::MessageQueue progress;
    OutputManagementProtocolImpl output;
};

} // namespace

TEST(OutputConfigRecord, IsTakenOnlyFromAReplyOfExactly70Bytes) {
    // A full record is 48 payload bytes behind a 22-byte header, 70 together. One byte less or
    // more is refused.
    EXPECT_FALSE(decodeOutputConfig(outputReply(4, 3, 47)));
    EXPECT_FALSE(decodeOutputConfig(outputReply(4, 3, 49)));
    // 0x1F sets the five low bits, which give presence 3 and the three flags. Active works the
    // other way round: it is true while 0x40 is clear.
    const auto config = decodeOutputConfig(outputReply(4, 0x1F));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->connectorKind, 4u);
    EXPECT_EQ(config->monitorPresence, 3u);
    EXPECT_TRUE(config->edidAvailable && config->statusFlag && config->extendedClockSupported);
    EXPECT_TRUE(config->active);
    EXPECT_EQ(config->priority, 2);
}

TEST(OutputConfigRecord, TakesTheDigitalOrAnalogLimitsByConnector) {
    struct Case {
        std::uint8_t kind;
        std::uint16_t flags;
        bool digital;
    };
    // Kind 7 is the one whose limits follow flag 0x20. Kinds 3 and 0 are digital without it, kind
    // 2 stays analog with it, and so does the unlisted kind 9.
    const Case cases[] = {{7, 0x00, false}, {7, 0x20, true}, {1, 0x00, false}, {2, 0x20, false},
                          {3, 0x00, true},  {0, 0x00, true}, {9, 0x20, false}};
    for (const Case& c : cases) {
        const auto config = decodeOutputConfig(outputReply(c.kind, c.flags | 0x40));
        ASSERT_TRUE(config);
        EXPECT_FALSE(config->active);
        // Bytes 8-15 hold 100 and 101 (analog), 16-23 hold 102 and 103 (digital).
        EXPECT_EQ(config->maxPixelClock, c.digital ? 102u : 100u) << "kind " << int{c.kind};
        EXPECT_EQ(config->minPixelClock, c.digital ? 103u : 101u) << "kind " << int{c.kind};
        // From byte 24 on, analog and digital words alternate (104/105, 108/109), unlike the first
        // four, which come as an analog pair and then a digital pair.
        EXPECT_EQ(config->extraLimit1, c.digital ? 105u : 104u) << "kind " << int{c.kind};
        EXPECT_EQ(config->extraLimit3, c.digital ? 109u : 108u) << "kind " << int{c.kind};
    }
}

TEST(OutputProtocol, ReportsPresenceChangesAsProgressBytes) {
    OutputWorld world;
    // The first query does the actual reading. It posts 10 for the read, then 4 because a monitor
    // has appeared, and fetches the EDID once.
    EXPECT_EQ(world.output.getOutputConfig().monitorPresence, 3u);
    EXPECT_EQ(world.progressBytes(), (std::vector<std::uint8_t>{10, 4}));
    const std::size_t edidReads = world.simulated.requestCount(MessageId::Edid);
    EXPECT_EQ(edidReads, 1u);

    // Present, then probably present: still present, no EDID read, only the read's byte.
    world.simulated.adapter.setPresence(0, 2);
    world.output.refresh();
    EXPECT_EQ(world.output.getOutputConfig().monitorPresence, 3u);
    EXPECT_TRUE(world.output.getOutputConfig().edidAvailable);
    EXPECT_EQ(world.progressBytes(), (std::vector<std::uint8_t>{10}));
    EXPECT_EQ(world.simulated.requestCount(MessageId::Edid), edidReads);

    // Presence 1 does replace the cached 3, so a byte for the change follows the read's 10.
    world.simulated.adapter.setPresence(0, 1);
    world.output.refresh();
    EXPECT_EQ(world.output.getOutputConfig().monitorPresence, 1u);
    EXPECT_EQ(world.progressBytes(), (std::vector<std::uint8_t>{10, 1}));
}

TEST(OutputProtocol, AFailedConfigurationReadIsNoMonitor) {
    OutputWorld world(5); // the adapter has no output 5
    const OutputConfig config = world.output.getOutputConfig();
    EXPECT_EQ(config.monitorPresence, 0u);
    EXPECT_EQ(config.priority, 255);
    // The failure's 11 comes ahead of the read's usual 10.
    EXPECT_EQ(world.progressBytes(), (std::vector<std::uint8_t>{11, 10}));
    sys::Edid edid;
    // Success here does not mean that there is an EDID: with no monitor the call returns true and
    // hands back an empty one, so callers have to check the length.
    EXPECT_TRUE(world.output.readEdid(edid));
    EXPECT_EQ(edid.length(), 0u);
}

TEST(OutputProtocol, APlugEventForItsOutputMarksTheCacheStale) {
    OutputWorld world(1);
    PlugCounter counter;
    world.output.addHandler(&counter);
    EXPECT_EQ(world.output.getOutputConfig().monitorPresence, 0u);
    const std::size_t reads = world.simulated.requestCount(MessageId::OutputConfig);

    // This plug message names no output and must be ignored. It goes in ahead of the real one, so
    // had it been counted, the count below would be 2.
    world.simulated.link.inject(frameMessage(MessageId::OutputPlug, 0, 0, {}));
    world.simulated.adapter.plug(1, nazosim::sampleEdid(1));
    ASSERT_TRUE(eventually([&] { return counter.count >= 1; }));
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(counter.kind, 0);
    // The event by itself sends no configuration request; the next getOutputConfig() does the
    // read.
    EXPECT_EQ(world.simulated.requestCount(MessageId::OutputConfig), reads);
    EXPECT_EQ(world.output.getOutputConfig().monitorPresence, 3u);
    sys::Edid edid;
    EXPECT_TRUE(world.output.readEdid(edid));
    EXPECT_EQ(edid.length(), 256u);
    // The counter is declared after the world and so is destroyed first. Without this call the
    // output would be left holding a dangling handler.
    world.output.removeHandler(&counter);
}

TEST(OutputProtocol, SendsItsRequestsWithTheOutputNumber) {
    OutputWorld world(1);
    auto last = [&](std::uint16_t id) { return world.simulated.lastRequest(id); };
    // No method has been called yet: constructing the output already sends this request.
    EXPECT_EQ(last(MessageId::EnableOutputPlug).size(), HeaderSize + 2);
    EXPECT_EQ(last(MessageId::EnableOutputPlug)[HeaderSize + 1], 1);
    // The protocol translates the value before sending: 1 goes out as 3, and 2 as 0. Each accepted
    // request posts one 8.
    EXPECT_TRUE(world.output.setOutputConfig(1));
    EXPECT_EQ(last(MessageId::SetOutputConfig)[HeaderSize + 1], 3);
    EXPECT_TRUE(world.output.setOutputConfig(2));
    EXPECT_EQ(last(MessageId::SetOutputConfig)[HeaderSize + 1], 0);
    EXPECT_EQ(world.progressBytes(), (std::vector<std::uint8_t>{8, 8}));
    EXPECT_TRUE(world.output.setOutputAssignment(1));
    EXPECT_EQ(world.simulated.adapter.output(1).head, 1);
    EXPECT_TRUE(world.output.setOutputActive(false));
    EXPECT_FALSE(world.simulated.adapter.output(1).active);
    EXPECT_TRUE(world.output.setLinkLimits(1, 2, 3, 4));
    // The number at offset 4 is copied from the sent message itself, so the comparison covers the
    // rest of the frame without fixing that number. The payload is the output number followed by
    // the four limits.
    EXPECT_EQ(last(MessageId::SetLinkLimits),
              frameMessage(MessageId::SetLinkLimits,
                           readU16(last(MessageId::SetLinkLimits).data() + 4), 0, {1, 1, 2, 3, 4}));
}

TEST(OutputProtocol, AnOutputsConfigurationReachesTheAdapterMappedOnce) {
    SimulatedChannel simulated;
    sys::MessageQueue progress;
    OutputImpl output(
        DeviceConfig{},
        std::make_unique<OutputManagementProtocolImpl>(*simulated.channel, 1, progress, 1), 1,
        std::make_unique<PassThroughFilter>());
    // OutputImpl must hand the value on untouched, because the protocol below it does the
    // translation. Translating in both places would feed 3 instead of 1 into the second step.
    EXPECT_TRUE(output.setOutputConfiguration(1));
    EXPECT_EQ(simulated.adapter.output(1).configuration, 3);
    EXPECT_TRUE(output.setOutputConfiguration(2));
    EXPECT_EQ(simulated.adapter.output(1).configuration, 0);
}

TEST(OutputProtocol, ARefusedConfigurationReportsOnlyItsFailure) {
    OutputWorld world(5); // the adapter has no output 5
    // Drops whatever is queued so far, so that the 9 below stands alone, with no 8 for success
    // beside it.
    world.progressBytes();
    EXPECT_FALSE(world.output.setOutputConfig(1));
    EXPECT_EQ(world.progressBytes(), (std::vector<std::uint8_t>{9}));
}

TEST(OutputProtocol, RefusesDdcWritesOver32BytesAndReadsThatDoNotFit) {
    OutputWorld world;
    std::vector<std::uint8_t> data(33, 0x5A);
    const std::size_t before = world.simulated.adapter.requests().size();
    // Refused before anything is sent, as the unchanged number of requests shows.
    EXPECT_FALSE(world.output.write(data.data(), 33));
    EXPECT_EQ(world.simulated.adapter.requests().size(), before);
    data.resize(10);
    EXPECT_TRUE(world.output.write(data.data(), 10));
    const Message sent = world.simulated.lastRequest(MessageId::SetDdc);
    // The message has a fixed size whatever the length of the data: 22 header bytes, output
    // number, length, and 32 data bytes, 56 in all. Bytes past the given ten are zero.
    EXPECT_EQ(sent.size(), 56u);
    EXPECT_EQ(sent[HeaderSize + 1], 10);
    EXPECT_EQ(sent[HeaderSize + 2 + 9], 0x5A);
    EXPECT_EQ(sent[HeaderSize + 2 + 10], 0);

    std::uint8_t small[8] = {};
    // Eight bytes are too few for the reply. The first byte keeps its zero, where a partial copy
    // would have left 0x5A.
    EXPECT_FALSE(world.output.read(small, sizeof small));
    EXPECT_EQ(small[0], 0);
    std::uint8_t room[32] = {};
    EXPECT_TRUE(world.output.read(room, sizeof room));
    EXPECT_EQ(room[9], 0x5A);
}

TEST(OutputProtocol, APanelPropertyReplyTooShortIsAFailure) {
    OutputWorld world;
    ASSERT_TRUE(world.output.setPanelProperty(7, 1234));
    std::uint32_t value = 0;
    // Returns 0 for success, unlike the bool results of the calls around it.
    EXPECT_EQ(world.output.getPanelProperty(7, value), 0);
    EXPECT_EQ(value, 1234u);

    nazosim::Misbehaviour cut;
    // Leaves three payload bytes, one short of a 32-bit value. The call then fails and leaves the
    // caller's variable as it was.
    cut.shortReplies = HeaderSize + 3;
    world.simulated.link.setMisbehaviour(cut);
    value = 99;
    EXPECT_NE(world.output.getPanelProperty(7, value), 0);
    EXPECT_EQ(value, 99u);
}

} // namespace vx::nazo::vx3::device::test
