/*
 * Checks which output gets which head in a head group, and how the group follows changes of its
 * output list until it is dropped. GroupWorld supplies fake outputs, the mapping policies and an
 * SDM finder, and builds a group over a fixed or a fake protocol. Tests pass resolve an
 * assignment, change a monitor's presence and resolve again from the previous result. Change
 * events are played through notify on the fake protocol, which the test still reaches by raw
 * pointer after the group has taken ownership.
 */
#include "core/device/tests/OutputAssignmentTestAccess.h"
#include "core/device/tests/TopologyDoubles.h"
#include "core/device/topology/HeadGroupFactory.h"
#include "core/device/topology/HeadGroupImpl.h"
#include "core/device/topology/HeadOutputMappingPolicyFactory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vx::nazo::vx3::device::test {

namespace {

// A device of a chip family other than Korren: connector priorities decide.
struct GroupWorld {
    explicit GroupWorld(std::uint8_t heads = 2) {
        config.headCount = heads;
        policies = std::make_unique<HeadOutputMappingPolicyFactory>(
            config, std::make_unique<OutputPriorityProviderFactory>(), ChipFamily::Tindle,
            "USB_0000_1");
    }
    // An output's number is its position in the list, so the first call adds output 0, the next
    // output 1. The reference survives growth of the list, which moves just the shared pointers.
    FakeOutput& add(std::uint32_t kind, std::uint32_t presence = MonitorPresence::Present) {
        auto output = std::make_shared<FakeOutput>(static_cast<std::uint32_t>(outputs.size()), kind,
                                                   presence);
        outputs.push_back(output);
        return *output;
    }
    std::unique_ptr<HeadGroupImpl> group(std::unique_ptr<HeadGroupManagementProtocol> protocol) {
        return std::make_unique<HeadGroupImpl>(std::move(protocol), *policies, outputs, finder);
    }
    // The number of outputs is taken at this call, so a test adds its outputs first; one added
    // later is not part of the group.
    std::unique_ptr<HeadGroupImpl> fixedGroup() {
        return group(createFixedHeadGroupManagementProtocol(
            config.headCount, static_cast<std::uint8_t>(outputs.size())));
    }
    OutputAssignment device() const {
        return OutputAssignment(0, config.headCount, 0, static_cast<std::uint8_t>(outputs.size()));
    }

    DeviceConfig config;
    std::unique_ptr<HeadOutputMappingPolicyFactory> policies;
    OutputList outputs;
    SDMOutputFinder finder{165'000'000, 300'000'000};
};

// Notes what it is asked for and ignores the channel. The protocol it returns has one head and one
// output, since a group with either list empty cannot be built.
class RecordingProtocolFactory : public HeadGroupManagementProtocolFactory {
public:
    std::unique_ptr<HeadGroupManagementProtocol> create(ManagementProtocolIo&, std::uint8_t group,
                                                        std::uint32_t option) override {
        calls.emplace_back(group, option);
        return std::make_unique<FakeHeadGroupProtocol>(std::vector<std::uint32_t>{0},
                                                       std::vector<std::uint8_t>{0});
    }
    std::vector<std::pair<std::uint8_t, std::uint32_t>> calls;
};

} // namespace

TEST(HeadGroup, FixedGroupHoldsEveryHeadAndOutput) {
    auto fixed = createFixedHeadGroupManagementProtocol(2, 3);
    EXPECT_EQ(fixed->heads(), (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(fixed->outputs(), (std::vector<std::uint8_t>{0, 1, 2}));
    EXPECT_EQ(fixed->enableEvents(1), 0);
    EXPECT_EQ(fixed->outputs(), (std::vector<std::uint8_t>{0, 1, 2}));
}

TEST(HeadGroup, MapsByPriorityAndRemapsWhenAMonitorIsUnplugged) {
    GroupWorld world;
    world.add(ConnectorKind::Hdmi);
    FakeOutput& dp = world.add(ConnectorKind::DisplayPortExternal);
    world.add(ConnectorKind::DviD);
    auto group = world.fixedGroup();

    auto first = group->resolve(world.device());
    EXPECT_NE(first->headOf(0), noHead);
    EXPECT_NE(first->headOf(1), noHead);
    EXPECT_EQ(first->headOf(2), noHead) << "DVI is the least preferred of three monitors";

    // Presence changes on the fake itself, and the next resolve picks it up while starting from
    // the previous result. Output 2 is the one monitor still waiting for a head.
    dp.presence = MonitorPresence::NoMonitor;
    auto unplugged = group->resolve(*first);
    EXPECT_EQ(unplugged->headOf(1), noHead);
    EXPECT_NE(unplugged->headOf(0), noHead);
    EXPECT_NE(unplugged->headOf(2), noHead) << "the freed head goes to the DVI monitor";
    EXPECT_TRUE(unplugged->isActive(2));

    // No head is free now, so DisplayPort has to displace an output: DVI ranks below HDMI and
    // gives way.
    dp.presence = MonitorPresence::Present;
    auto replugged = group->resolve(*unplugged);
    EXPECT_NE(replugged->headOf(1), noHead) << "DisplayPort takes a head back";
    EXPECT_EQ(replugged->headOf(2), noHead);
}

// VGA gets head 0 although HDMI was added first, because the priority policy keeps that head for a
// VGA output. Once HDMI is unplugged, head 1 stays free, as no other output wants it.
TEST(HeadGroup, TwoHeadsDriveTwoMonitorsUntilOneIsUnplugged) {
    GroupWorld world;
    FakeOutput& hdmi = world.add(ConnectorKind::Hdmi);
    world.add(ConnectorKind::Vga);
    auto group = world.fixedGroup();
    auto both = group->resolve(world.device());
    EXPECT_EQ(both->headOf(1), 0) << "head 0 drives the VGA output";
    EXPECT_EQ(both->headOf(0), 1);
    hdmi.presence = MonitorPresence::NoMonitor;
    auto one = group->resolve(*both);
    EXPECT_EQ(one->headOf(0), noHead);
    EXPECT_EQ(one->headOf(1), 0);
    EXPECT_EQ(one->headsInUse(), 1u);
}

TEST(HeadGroup, ProbablyPresentLosesItsHeadAndUnknownPresenceKeepsOrGetsOne) {
    GroupWorld world(1);
    FakeOutput& probable = world.add(ConnectorKind::Hdmi);
    world.add(ConnectorKind::DisplayPortExternal, MonitorPresence::Unknown);
    auto group = world.fixedGroup();
    OutputAssignment start = world.device();
    start.allocateHead(0, true);
    probable.presence = MonitorPresence::ProbablyPresent;
    // Output 0 holds the single head at the start. ProbablyPresent is not enough to keep it, so
    // head 0 moves to output 1, whose presence is Unknown. Resolving that result again must change
    // nothing.
    auto result = group->resolve(start);
    EXPECT_EQ(result->headOf(0), noHead);
    EXPECT_EQ(result->headOf(1), 0);
    EXPECT_EQ(*group->resolve(*result), *result) << "unknown presence keeps its head";
}

// The device has heads 0-3 and outputs 0-2, the group just heads 2-3 and outputs 1-2. The result
// follows the group's numbers, so output 0 has no head although its monitor is present.
TEST(HeadGroup, BuildsItsMapFromTheReportedNumbers) {
    GroupWorld world;
    for (int i = 0; i < 3; ++i)
        world.add(ConnectorKind::Hdmi);
    auto group = world.group(std::make_unique<FakeHeadGroupProtocol>(
        std::vector<std::uint32_t>{2, 3}, std::vector<std::uint8_t>{1, 2}));
    auto result = group->resolve(OutputAssignment(0, 4, 0, 3));
    EXPECT_EQ(result->headInUse().size(), 2u);
    EXPECT_EQ(result->headInUse().begin()->first, 2);
    EXPECT_EQ(OutputAssignmentTestAccess::outputHead(*result).size(), 2u);
    EXPECT_EQ(result->headOf(0), noHead);
    EXPECT_NE(result->headOf(1), noHead);
    EXPECT_NE(result->headOf(2), noHead);
}

TEST(HeadGroup, ChangeEventsRecordNewOutputsOnlyUntilSetOutputs) {
    GroupWorld world;
    for (int i = 0; i < 3; ++i)
        world.add(ConnectorKind::Hdmi);
    auto owned = std::make_unique<FakeHeadGroupProtocol>(std::vector<std::uint32_t>{0, 1},
                                                         std::vector<std::uint8_t>{0, 1});
    FakeHeadGroupProtocol* protocol = owned.get();
    auto group = world.group(std::move(owned));
    EXPECT_EQ(protocol->events, (std::vector<std::uint32_t>{1}));

    protocol->notify(HeadGroupChagedEvent{});
    EXPECT_EQ(group->outputIds(), (std::vector<std::uint8_t>{0, 1}));

    // The change arrives in two steps: outputIds shows 1-2 once the event is handled, while
    // resolve still works with the map made for 0-1.
    protocol->outputList = {1, 2};
    protocol->notify(HeadGroupChagedEvent{});
    EXPECT_EQ(group->outputIds(), (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(OutputAssignmentTestAccess::outputHead(*group->resolve(world.device())).size(), 2u);
    EXPECT_EQ(group->resolve(world.device())->headOf(2), noHead) << "the map is still 0-1";

    // This rebuilds the map from the recorded ids: output 0 drops out and output 2 comes in.
    group->setOutputs(world.outputs);
    auto result = group->resolve(world.device());
    EXPECT_EQ(result->headOf(0), noHead);
    EXPECT_NE(result->headOf(2), noHead);
}

// The adapter's change events arrive on the channel's thread while the device applies its
// assignments on another; every resolve sees one whole list of the group's outputs.
TEST(HeadGroup, ChangeEventsFromTheChannelThreadNeverTearAResolve) {
    GroupWorld world;
    for (int i = 0; i < 3; ++i)
        world.add(ConnectorKind::Hdmi);
    auto owned = std::make_unique<FakeHeadGroupProtocol>(std::vector<std::uint32_t>{0, 1},
                                                         std::vector<std::uint8_t>{0, 1});
    FakeHeadGroupProtocol* protocol = owned.get();
    auto group = world.group(std::move(owned));
    // The last round is i = 199, an odd number, so the final list is 0-1 whatever the timing of
    // the two threads.
    constexpr int rounds = 200;
    std::thread channel([protocol] {
        for (int i = 0; i < rounds; ++i) {
            protocol->outputList =
                i % 2 == 0 ? std::vector<std::uint8_t>{1, 2} : std::vector<std::uint8_t>{0, 1};
            protocol->notify(HeadGroupChagedEvent{});
        }
    });
    for (int i = 0; i < rounds; ++i) {
        group->setOutputs(world.outputs);
        const auto result = group->resolve(world.device());
        // Timing decides which list is in force, so just the sizes are checked. Both lists name
        // two outputs; a mixture such as 0-1-2 or a half-replaced list would show up as another
        // count.
        EXPECT_EQ(OutputAssignmentTestAccess::outputHead(*result).size(), 2u);
        EXPECT_EQ(result->headsInUse(), 2u);
    }
    // The thread uses the protocol that the group owns, so it has to end before the group does.
    channel.join();
    EXPECT_EQ(group->outputIds(), (std::vector<std::uint8_t>{0, 1}));
}

// The adapter's change event is being delivered on the channel's thread while the device drops
// the group: the group ends its subscription, waiting for that delivery, before anything the
// handler uses goes.
TEST(HeadGroup, AGroupDroppedDuringAChangeEventWaitsForItsHandler) {
    // A protocol whose reread can be held up: while holding is set, outputs reports that it was
    // entered and sleeps, which keeps the event's delivery under way.
    class SlowReread : public FakeHeadGroupProtocol {
    public:
        SlowReread() : FakeHeadGroupProtocol({0}, {0}) {}
        std::vector<std::uint8_t> outputs() override {
            std::unique_lock guard(lock);
            if (holding) {
                entered = true;
                changed.notify_all();
                // Waiting releases the lock, so the test can see entered and clear holding. The
                // condition is checked again after each wake-up, since a wake-up may come without
                // a notification.
                changed.wait(guard, [this] { return !holding; });
            }
            return outputList;
        }
        std::mutex lock;
        std::condition_variable changed;
        // Guarded by lock, like entered. It starts false so that a read while the group is being
        // constructed passes straight through.
        bool holding = false;
        bool entered = false;
    };
    GroupWorld world;
    world.add(ConnectorKind::Hdmi);
    auto owned = std::make_unique<SlowReread>();
    SlowReread* protocol = owned.get();
    auto group = world.group(std::move(owned));
    protocol->outputList = {0};
    {
        std::lock_guard guard(protocol->lock);
        protocol->holding = true;
    }
    std::thread channel([protocol] { protocol->notify(HeadGroupChagedEvent{}); });
    {
        // Without this wait the group might be dropped before the event reached its handler, and
        // the overlap would go untested.
        std::unique_lock guard(protocol->lock);
        protocol->changed.wait(guard, [protocol] { return protocol->entered; });
    }
    // The reset needs its own thread: it waits for the handler, and the handler waits for the test
    // to clear holding. Called directly here, it would block for good.
    std::thread device([&group] { group.reset(); });
    // The device's thread is inside the group's destruction by now, or soon.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    {
        // Told under the lock: once it is left the protocol may be gone with its group.
        std::lock_guard guard(protocol->lock);
        protocol->holding = false;
        protocol->changed.notify_all();
    }
    channel.join();
    device.join();
    EXPECT_FALSE(group);
}

// An empty list plays the failed reread. The group keeps its earlier ids, and a later setOutputs
// still builds a map from them, so output 0 gets head 0.
TEST(HeadGroup, AFailedRereadKeepsTheLastGoodOutputs) {
    GroupWorld world;
    world.add(ConnectorKind::Hdmi);
    auto owned = std::make_unique<FakeHeadGroupProtocol>(std::vector<std::uint32_t>{0},
                                                         std::vector<std::uint8_t>{0});
    FakeHeadGroupProtocol* protocol = owned.get();
    auto group = world.group(std::move(owned));
    protocol->outputList.clear();
    protocol->notify(HeadGroupChagedEvent{});
    group->setOutputs(world.outputs);
    EXPECT_EQ(group->outputIds(), (std::vector<std::uint8_t>{0}));
    EXPECT_EQ(group->resolve(world.device())->headOf(0), 0);
}

// Tries one empty list at a time, first the heads, then the outputs. FAIL leaves the test at once,
// so the second pair is reached only if the first was refused.
TEST(HeadGroup, RefusesAGroupWithoutHeadsOrOutputs) {
    GroupWorld world;
    world.add(ConnectorKind::Hdmi);
    for (const auto& [heads, outputs] :
         {std::pair{std::vector<std::uint32_t>{}, std::vector<std::uint8_t>{0}},
          {std::vector<std::uint32_t>{0}, std::vector<std::uint8_t>{}}}) {
        try {
            world.group(std::make_unique<FakeHeadGroupProtocol>(heads, outputs));
            FAIL() << "a group needs heads and outputs";
        } catch (const HeadGroup::InvalidHeadGroupException& error) {
            EXPECT_STREQ(error.what(), "Head group creation failed");
        }
    }
}

TEST(HeadGroupFactory, AlwaysAsksTheProtocolWithOptionOne) {
    GroupWorld world;
    world.add(ConnectorKind::Hdmi);
    auto owned = std::make_unique<RecordingProtocolFactory>();
    RecordingProtocolFactory* protocols = owned.get();
    class NoChannel : public ManagementProtocolIo {
        void buildRequest(std::uint16_t, std::uint16_t, Message&) override {}
        std::uint16_t sendAndWait(const Message&, Message&) override { return 240; }
        void subscribe(std::uint16_t, Callback*) override {}
        void unsubscribe(std::uint16_t, Callback*) override {}
        void setSuspended(bool) override {}
        void beginTeardown() override {}
    } channel;
    DefaultHeadGroupFactory factory(channel, std::move(owned));
    // Two different group numbers show that the number is passed on while the option stays 1.
    factory.create(0, *world.policies, world.outputs, world.finder);
    factory.create(3, *world.policies, world.outputs, world.finder);
    EXPECT_EQ(protocols->calls,
              (std::vector<std::pair<std::uint8_t, std::uint32_t>>{{0, 1}, {3, 1}}));
}

} // namespace vx::nazo::vx3::device::test
