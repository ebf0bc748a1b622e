// The channel and the protocols against an adapter that answers late, short, with the wrong id,
// twice, or drops its events.
#include "core/device/protocol/OutputManagementProtocolImpl.h"
#include "core/device/tests/SimulatedChannel.h"
#include "core/sys/tests/engines/EngineTestSupport.h"
#include "tools/nazosim/SampleEdid.h"

#include <gtest/gtest.h>

#include <atomic>

namespace vx::nazo::vx3::device {

// Lends the tests the count that the delivery thread keeps of events it could not queue.
struct EventDeliveryThreadTestAccess {
    static std::uint64_t dropped(const EventDeliveryThread& object) { return object.dropped(); }
};

// Goes through the channel's own delivery thread, so the channel must be fully built and still
// alive when it is asked.
struct ManagementProtocolIoImplTestAccess {
    // Events dropped because the subscribers fell behind.
    static std::uint64_t droppedEvents(const ManagementProtocolIoImpl& object) {
        return EventDeliveryThreadTestAccess::dropped(*object.delivery_);
    }
};

} // namespace vx::nazo::vx3::device

namespace vx::nazo::vx3::device::test {

// Holds the reply back past the channel's wait, then releases it when nobody is waiting. The late
// reply has to be consumed and logged, and must leave nothing behind that the following request
// could take for its own answer.
TEST(MisbehavingAdapter, ALateReplyIsDroppedAndTheNextRequestWorks) {
    SimulatedChannel world(nazosim::defaultAdapterDescription(), SimulatedChannel::ShortWait);
    nazosim::Misbehaviour late;
    late.holdReplies = true;
    world.link.setMisbehaviour(late);
    Message reply;
    EXPECT_EQ(sendRequest(*world.channel, MessageId::DeviceConfig, {}, reply), Result::NoReply);
    EXPECT_TRUE(reply.empty());

    // Cleared before the release, so that the error line found below can only come from the late
    // reply.
    sys::test::clearLines();
    world.link.setMisbehaviour({});
    world.link.releaseHeldReplies();
    // Nothing unread means that the channel has taken the late reply off the link. Sending the
    // next request earlier would test a different order of arrival.
    ASSERT_TRUE(eventually([&] { return world.link.unread() == 0; }));
    ASSERT_TRUE(
        eventually([&] { return !sys::test::linesWith("ERROR", "dropped a reply").empty(); }));

    // A different message id from the first request, so a leftover DeviceConfig reply could not
    // pass for this answer.
    EXPECT_EQ(sendRequest(*world.channel, MessageId::SetBlanking, {0, 1}, reply), 0);
    EXPECT_EQ(messageIdOf(reply), MessageId::SetBlanking);
}

// The channel is made by the factory without a wait argument, so the default wait is what gets
// measured; the other tests that hold replies back pass ShortWait instead.
TEST(MisbehavingAdapter, ARequestWithoutReplyWaitsFiveSeconds) {
    sys::assertion::AssertRecorder asserts;
    nazosim::Adapter adapter(nazosim::defaultAdapterDescription());
    nazosim::InProcessLink link(adapter);
    sys::EventDispatcherThread dispatcher;
    // The channel is declared last and so destroyed first, before the dispatcher, link and adapter
    // it was built over.
    const auto channel = ManagementProtocolIoFactory().create(link.makeWriterReader(), &dispatcher);
    nazosim::Misbehaviour late;
    late.holdReplies = true;
    link.setMisbehaviour(late);
    Message reply;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(sendRequest(*channel, MessageId::DeviceConfig, {}, reply), Result::NoReply);
    // Only a lower bound is checked, 100 ms under the five seconds, so a slow machine that wakes
    // late does not fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4900));
}

// The buffer still holds a genuine DeviceConfig reply when the same request is sent again. If the
// failing request left it alone, a caller looking only at the buffer would read old data as new,
// hence the check that it comes back empty.
TEST(MisbehavingAdapter, AReusedReplyBufferNeverPassesForTheReply) {
    SimulatedChannel world(nazosim::defaultAdapterDescription(), SimulatedChannel::ShortWait);
    Message reply;
    ASSERT_EQ(sendRequest(*world.channel, MessageId::DeviceConfig, {}, reply), 0);
    ASSERT_FALSE(reply.empty());
    nazosim::Misbehaviour late;
    late.holdReplies = true;
    world.link.setMisbehaviour(late);
    EXPECT_EQ(sendRequest(*world.channel, MessageId::DeviceConfig, {}, reply), Result::NoReply);
    EXPECT_TRUE(reply.empty());
}

TEST(MisbehavingAdapter, ADuplicateReplyDoesNotAnswerTheNextRequest) {
    SimulatedChannel world(nazosim::defaultAdapterDescription(), SimulatedChannel::ShortWait);
    nazosim::Misbehaviour twice;
    twice.duplicateReplies = true;
    world.link.setMisbehaviour(twice);
    Message reply;
    ASSERT_EQ(sendRequest(*world.channel, MessageId::DeviceConfig, {}, reply), 0);
    // Waits until the second copy has been read as well, so that it is already dealt with when the
    // normal requests start.
    ASSERT_TRUE(eventually([&] { return world.link.unread() == 0; }));
    world.link.setMisbehaviour({});
    // Each of the 20 requests differs in id and reply size from the duplicated DeviceConfig, so an
    // answer that slipped by one would show in the id or the size.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(sendRequest(*world.channel, MessageId::LatestFrameFlip, {0}, reply), 0);
        EXPECT_EQ(messageIdOf(reply), MessageId::LatestFrameFlip);
        EXPECT_EQ(reply.size(), HeaderSize + 20);
    }
}

TEST(MisbehavingAdapter, AReplyWithTheWrongIdIsDropped) {
    SimulatedChannel world(nazosim::defaultAdapterDescription(), SimulatedChannel::ShortWait);
    nazosim::Misbehaviour wrong;
    // The log line names the id that the reply carried, EDID, and not the OutputConfig that was
    // asked for.
    wrong.wrongId = MessageId::Edid;
    world.link.setMisbehaviour(wrong);
    sys::test::clearLines();
    Message reply;
    EXPECT_EQ(sendRequest(*world.channel, MessageId::OutputConfig, {0}, reply), Result::NoReply);
    EXPECT_FALSE(sys::test::linesWith("ERROR", "dropped a reply EDID").empty());
}

TEST(MisbehavingAdapter, AReplyShorterThanItsHeaderIsNoReply) {
    SimulatedChannel world;
    nazosim::Misbehaviour cut;
    cut.shortReplies = 10;
    world.link.setMisbehaviour(cut);
    Message reply;
    EXPECT_EQ(sendRequest(*world.channel, MessageId::DeviceConfig, {}, reply), Result::NoReply);
    EXPECT_TRUE(reply.empty());
    // A reply cut below its header counts as a broken protocol: besides giving no reply it raises
    // one assertion.
    EXPECT_EQ(world.asserts.count(), 1u);
}

// Seven extension blocks and the base block make 8 x 128 = 1024 bytes, the length expected below.
// Byte 126 of an EDID holds the number of extensions, so it must read 7.
TEST(MisbehavingAdapter, AFullEightBlockEdidReplyIsReceivedWhole) {
    nazosim::AdapterDescription description = nazosim::defaultAdapterDescription();
    description.outputs[0].edid = nazosim::sampleEdid(7);
    SimulatedChannel world(description);
    sys::MessageQueue progress;
    OutputManagementProtocolImpl output(*world.channel, 0, progress, 1);
    sys::Edid edid;
    EXPECT_TRUE(output.readEdid(edid));
    EXPECT_EQ(edid.length(), 1024u);
    EXPECT_EQ(edid.bytes()[126], 7);
}

// The output's configuration is answered from a cache that a plug event would normally bring up to
// date. With the event lost, the old answer of 0 stays until refresh() asks the adapter again and
// finds 3.
TEST(MisbehavingAdapter, ADroppedPlugEventLeavesTheCacheUntilARefresh) {
    SimulatedChannel world;
    sys::MessageQueue progress;
    OutputManagementProtocolImpl output(*world.channel, 1, progress, 1);
    EXPECT_EQ(output.getOutputConfig().monitorPresence, 0u);
    nazosim::Misbehaviour quiet;
    quiet.dropEvents = true;
    world.link.setMisbehaviour(quiet);
    // The adapter itself knows of the monitor from here on; only the news of it is suppressed.
    world.adapter.plug(1, nazosim::sampleEdid(0));
    EXPECT_EQ(output.getOutputConfig().monitorPresence, 0u);
    output.refresh();
    EXPECT_EQ(output.getOutputConfig().monitorPresence, 3u);
    sys::Edid edid;
    EXPECT_TRUE(output.readEdid(edid));
    EXPECT_EQ(edid.length(), 128u);
}

// Two adapters share one receiving thread, as every adapter of the core does.
TEST(MisbehavingAdapter, AnAdapterFloodingEventsLeavesTheOtherAdaptersChannelAnswering) {
    sys::assertion::AssertRecorder asserts;
    sys::EventDispatcherThread dispatcher;
    nazosim::Adapter floodingAdapter(nazosim::defaultAdapterDescription());
    nazosim::InProcessLink floodingLink(floodingAdapter);
    // Built as the concrete class and not through the factory, because the count of dropped events
    // is read from that class.
    const auto flooding =
        std::make_unique<ManagementProtocolIoImpl>(floodingLink.makeWriterReader(), &dispatcher);
    // Shared between the thread that delivers events and the test's own, hence atomic.
    std::atomic<std::uint64_t> flips{0};
    std::atomic<bool> held{true};
    struct Counter : ManagementProtocolIo::Callback {
        Counter(std::atomic<std::uint64_t>& total, std::atomic<bool>& hold)
            : count(total), held(hold) {}
        // Held on the first event until the queue has overflowed (a slow subscriber alone does
        // not outrun every flood: under wine the flood is slower than its sleeps), then slower
        // than the flood; the hold has a bound, so that a failed run still ends.
        void onMessage(const Message&) override {
            count += 1;
            // The bound is set anew for each event, but once held is cleared the loop ends at its
            // first check and only the short sleep below remains.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (held.load() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        std::atomic<std::uint64_t>& count;
        std::atomic<bool>& held;
    } counter(flips, held);
    flooding->subscribe(MessageId::FrameFlip, &counter);
    nazosim::Misbehaviour flood;
    flood.floodEvents = true;
    // Flooding is switched on before the single event is injected, so that this event already
    // meets the misbehaving link.
    floodingLink.setMisbehaviour(flood);
    Message first(HeaderSize, 0);
    // The length field leaves out its own two bytes, so a message of nothing but a header carries
    // HeaderSize - 2.
    writeU16(first.data(), HeaderSize - 2);
    writeU16(first.data() + 2, MessageId::FrameFlip);
    floodingLink.inject(first);
    EXPECT_TRUE(eventually(
        [&] { return ManagementProtocolIoImplTestAccess::droppedEvents(*flooding) > 0; }));
    held = false;
    // More than 100 deliveries show that the subscriber is served again after the overflow, and
    // that the flood is still running when the second adapter joins.
    ASSERT_TRUE(eventually([&] { return flips.load() > 100; }));

    nazosim::Adapter quietAdapter(nazosim::defaultAdapterDescription());
    nazosim::InProcessLink quietLink(quietAdapter);
    // Uses the same dispatcher as the flooded channel, with the short wait: if the flood starved
    // the receiving thread, one of the 20 requests would run out of time.
    const auto quiet = std::make_unique<ManagementProtocolIoImpl>(
        quietLink.makeWriterReader(), &dispatcher, SimulatedChannel::ShortWait);
    for (int request = 0; request < 20; ++request) {
        Message reply;
        ASSERT_EQ(sendRequest(*quiet, MessageId::DeviceConfig, {}, reply), Result::Success)
            << "request " << request;
    }
    floodingLink.setMisbehaviour({});
    // The counter is declared after the flooding channel and so destroyed before it; it must be
    // unsubscribed while both still exist.
    flooding->unsubscribe(MessageId::FrameFlip, &counter);
}

} // namespace vx::nazo::vx3::device::test
