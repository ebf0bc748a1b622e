#include "core/device/tests/SimulatedChannel.h"

#include "core/sys/errors/Exceptions.h"
#include "core/sys/tests/engines/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

#include <atomic>
#include <stdexcept>

namespace vx::nazo::vx3::device::test {

namespace {

class RecordingCallback : public ManagementProtocolIo::Callback {
public:
    RecordingCallback(std::vector<int>& order, int tag) : order_(order), tag_(tag) {}
    void onMessage(const Message& message) override {
        last = message;
        order_.push_back(tag_);
        ++count;
    }
    Message last;
    std::atomic<int> count{0};

private:
    std::vector<int>& order_;
    int tag_;
};

} // namespace

TEST(ManagementChannel, FramesRequestsWithTheHeaderAndACounterThatWraps) {
    SimulatedChannel world;
    Message first;
    world.channel->buildRequest(MessageId::DeviceConfig, 0, first);
    ASSERT_EQ(first.size(), HeaderSize);
    EXPECT_EQ(messageLengthField(first), 20);
    EXPECT_EQ(messageIdOf(first), MessageId::DeviceConfig);
    EXPECT_EQ(readU16(first.data() + 4), 0);
    Message second;
    world.channel->buildRequest(MessageId::SetBlanking, 2, second);
    EXPECT_EQ(second.size(), 24u);
    EXPECT_EQ(messageLengthField(second), 22);
    EXPECT_EQ(readU16(second.data() + 2), 47);
    EXPECT_EQ(readU16(second.data() + 4), 1);
    for (std::size_t i = 6; i < second.size(); ++i)
        EXPECT_EQ(second[i], 0) << "byte " << i;
    Message later;
    for (int i = 2; i < 65536; ++i)
        world.channel->buildRequest(MessageId::DeviceConfig, 0, later);
    world.channel->buildRequest(MessageId::DeviceConfig, 0, later);
    EXPECT_EQ(readU16(later.data() + 4), 0);
}

TEST(ManagementChannel, ReturnsEachResultKind) {
    SimulatedChannel world;
    Message reply;
    // A reply of the header alone with status 0.
    EXPECT_EQ(sendRequest(*world.channel, MessageId::SetBlanking, {0, 1}, reply), 0);
    EXPECT_EQ(reply.size(), HeaderSize);
    // The adapter's own status.
    EXPECT_EQ(sendRequest(*world.channel, MessageId::SetBlanking, {9, 1}, reply),
              nazosim::Status::NoSuchTarget);
    // Status 11 is returned like any other.
    EXPECT_EQ(sendRequest(*world.channel, MessageId::GetTraceMessage, {}, reply), Result::Quiet);

    world.channel->setSuspended(true);
    const std::size_t before = world.adapter.requests().size();
    EXPECT_EQ(sendRequest(*world.channel, MessageId::SetBlanking, {0, 1}, reply),
              Result::Suspended);
    EXPECT_EQ(world.adapter.requests().size(), before);
    world.channel->setSuspended(false);

    world.link.breakWritesAfter(0);
    EXPECT_EQ(sendRequest(*world.channel, MessageId::SetBlanking, {0, 1}, reply), Result::NotSent);
    EXPECT_TRUE(reply.empty());
    world.link.breakWritesAfter(SIZE_MAX);
    EXPECT_EQ(sendRequest(*world.channel, MessageId::SetBlanking, {0, 1}, reply), 0);
}

// The adapter leaves while a request waits for its reply: the request fails at once instead of
// waiting out its time, and so does every later one, without being written.
TEST(ManagementChannel, RequestsToAnAdapterThatLeftFailAtOnce) {
    SimulatedChannel world(nazosim::defaultAdapterDescription(), 30000000);
    nazosim::Misbehaviour holding;
    holding.holdReplies = true;
    world.link.setMisbehaviour(holding);
    std::uint16_t result = 0;
    std::thread requester([&] {
        Message reply;
        result = sendRequest(*world.channel, MessageId::DeviceConfig, {}, reply);
    });
    ASSERT_TRUE(eventually([&] { return world.link.heldReplies() == 1; }));
    world.link.unplug();
    requester.join();
    EXPECT_EQ(result, Result::NotSent);
    const std::size_t written = world.adapter.requests().size();
    Message reply;
    EXPECT_EQ(sendRequest(*world.channel, MessageId::DeviceConfig, {}, reply), Result::NotSent);
    EXPECT_EQ(world.adapter.requests().size(), written) << "nothing more is written";
}

// Two adapters share one receiving thread. The first leaves and stays unplugged (its channel not
// yet destroyed, as while its teardown waits): its input stays readable with nothing to read, and
// the other adapter's replies must still be read.
TEST(ManagementChannel, AnAdapterThatLeftLeavesTheReceivingThreadToTheOthers) {
    SimulatedChannel gone;
    nazosim::Adapter stayingAdapter(nazosim::defaultAdapterDescription());
    nazosim::InProcessLink stayingLink(stayingAdapter);
    ManagementProtocolIoImpl staying(stayingLink.makeWriterReader(), &gone.dispatcher,
                                     SimulatedChannel::ShortWait);
    Message reply;
    ASSERT_EQ(sendRequest(staying, MessageId::DeviceConfig, {}, reply), 0);
    gone.link.unplug();
    ASSERT_TRUE(eventually([&] {
        Message ignored;
        return sendRequest(*gone.channel, MessageId::DeviceConfig, {}, ignored) == Result::NotSent;
    }));
    for (int request = 0; request < 3; ++request)
        EXPECT_EQ(sendRequest(staying, MessageId::DeviceConfig, {}, reply), 0)
            << "request " << request << " of the adapter left plugged";
}

TEST(ManagementChannel, RefusesADoubleSubscriptionAndAnUnknownUnsubscription) {
    SimulatedChannel world;
    std::vector<int> order;
    RecordingCallback first(order, 1);
    RecordingCallback second(order, 2);
    world.channel->subscribe(MessageId::OutputPlug, &first);
    try {
        world.channel->subscribe(MessageId::OutputPlug, &first);
        ADD_FAILURE() << "a second subscription of the same pair was taken";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Already subscribed!");
    }
    try {
        world.channel->unsubscribe(MessageId::TraceEvent, &first);
        ADD_FAILURE() << "an id without subscribers was unsubscribed";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Not subscribed");
    }
    // Another callback of a subscribed id leaves quietly and keeps the others.
    world.channel->unsubscribe(MessageId::OutputPlug, &second);
    world.channel->unsubscribe(MessageId::OutputPlug, &first);
}

TEST(ManagementChannel, DeliversEventsToEverySubscriberInOrder) {
    SimulatedChannel world;
    std::vector<int> order;
    RecordingCallback first(order, 1);
    RecordingCallback second(order, 2);
    world.channel->subscribe(MessageId::ButtonEvent, &first);
    world.channel->subscribe(MessageId::ButtonEvent, &second);
    world.channel->subscribe(131, &first);
    // 131 lies among the event ids but is a reply: nobody receives it.
    world.link.inject(frameMessage(131, 0, 0, {}));
    world.link.inject(frameMessage(MessageId::ButtonEvent, 0x0105, 0, {}));
    ASSERT_TRUE(eventually([&] { return second.count == 1; }));
    EXPECT_EQ((std::vector<int>{1, 2}), order);
    EXPECT_EQ(first.last[4], 5);
    EXPECT_EQ(first.last[5], 1);
    world.channel->unsubscribe(131, &first);
    world.channel->unsubscribe(MessageId::ButtonEvent, &second);
    world.channel->unsubscribe(MessageId::ButtonEvent, &first);
}

// The core's own exceptions of the system family do not all derive from std::exception.
TEST(ManagementChannel, AHandlerThrowingAnythingIsLoggedAndDeliveryGoesOn) {
    struct SystemFault : sys::SystemException {
        std::string text() const override { return "handle gone"; }
    };
    struct Throwing : ManagementProtocolIo::Callback {
        void onMessage(const Message&) override { throw SystemFault(); }
    } throwing;
    SimulatedChannel world;
    std::vector<int> order;
    RecordingCallback after(order, 1);
    world.channel->subscribe(MessageId::ButtonEvent, &throwing);
    world.channel->subscribe(MessageId::ButtonEvent, &after);
    sys::test::clearLines();
    world.link.inject(frameMessage(MessageId::ButtonEvent, 0x0105, 0, {}));
    world.link.inject(frameMessage(MessageId::ButtonEvent, 0x0105, 0, {}));
    ASSERT_TRUE(eventually([&] { return after.count == 2; }));
    EXPECT_EQ(sys::test::linesWith("ERROR", "handle gone").size(), 2u);
    world.channel->unsubscribe(MessageId::ButtonEvent, &after);
    world.channel->unsubscribe(MessageId::ButtonEvent, &throwing);
}

// A full first piece whose length field claims more than its packet holds is dropped alone: the
// next message is not read into it.
TEST(ManagementChannel, ALengthFieldClaimingMoreThanItsPacketTakesNothingOfTheNext) {
    SimulatedChannel world;
    sys::test::clearLines();
    std::vector<int> order;
    RecordingCallback events(order, 1);
    world.channel->subscribe(MessageId::ButtonEvent, &events);
    Message overClaiming = frameMessage(MessageId::ButtonEvent, 0, 0, {});
    overClaiming.resize(ManagementProtocolIoImpl::ReceiveBufferSize, 0);
    writeU16(overClaiming.data(), 2000);
    world.link.injectTogether({overClaiming, frameMessage(MessageId::ButtonEvent, 0x0105, 0, {})});
    ASSERT_TRUE(eventually([&] { return events.count == 1; }));
    EXPECT_EQ(events.last[4], 5);
    EXPECT_EQ(sys::test::linesWith("ERROR", "length field 2000").size(), 1u);
    sys::test::clearLines();
    world.channel->unsubscribe(MessageId::ButtonEvent, &events);
}

TEST(ManagementChannel, DropsMessagesWhoseLengthFieldIsWrong) {
    SimulatedChannel world;
    std::vector<int> order;
    RecordingCallback callback(order, 1);
    world.channel->subscribe(MessageId::ButtonEvent, &callback);
    for (const int delta : {-1, +1}) {
        Message message = frameMessage(MessageId::ButtonEvent, 1, 0, {7});
        writeU16(message.data(), static_cast<std::uint16_t>(message.size() - 2 + delta));
        world.link.inject(message);
    }
    world.link.inject({1, 0, 2});
    // An event behind them shows they were read, and dropped.
    world.link.inject(frameMessage(MessageId::ButtonEvent, 2, 0, {}));
    ASSERT_TRUE(eventually([&] { return callback.count >= 1; }));
    EXPECT_EQ(callback.count, 1);
    EXPECT_EQ(callback.last[4], 2);
    EXPECT_EQ(sys::test::linesWith("ERROR", "length field").size(), 2u);
    world.channel->unsubscribe(MessageId::ButtonEvent, &callback);
}

TEST(ManagementChannel, LetsAnEventHandlerMakeARequestOfItsOwn) {
    // Were events delivered on the thread that receives replies, this request would wait on
    // itself until the time-out.
    SimulatedChannel world;
    std::atomic<int> result{-1};
    {
        ManagementProtocolIo::EventSubscriber subscriber(
            *world.channel, MessageId::HeadGroupEvent, [&](const Message&) {
                Message reply;
                result =
                    sendRequest(*world.channel, MessageId::GetHeadGroupConfiguration, {0}, reply);
            });
        world.link.inject(frameMessage(MessageId::HeadGroupEvent, 0, 0, {}));
        ASSERT_TRUE(eventually([&] { return result != -1; }));
    }
    EXPECT_EQ(result, 0);
}

} // namespace vx::nazo::vx3::device::test
