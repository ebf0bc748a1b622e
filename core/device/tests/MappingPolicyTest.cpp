/*
 * Checks the policies that decide which output gets a head when one is mapped or unmapped, and how
 * the factory chooses among them. PolicyWorld holds fake outputs whose kind, presence, modes and
 * clock drive the decision. A policy takes an assignment and an output number and returns a new
 * assignment, which a test often feeds into the next call. The priority policy ranks by connector,
 * the Korren one by the priority the output reports, and the SDM one also restricts outputs or
 * gives one of them the adapter to itself.
 */
#include "core/device/tests/TopologyDoubles.h"
#include "core/device/topology/HeadOutputMappingPolicyFactory.h"
#include "core/device/topology/KorrenOutputPriorityHeadOutputMappingPolicy.h"
#include "core/device/topology/OutputPriorityHeadOutputMappingPolicy.h"
#include "core/device/topology/SDMHeadOutputMappingPolicy.h"
#include "core/sys/assert/AssertRecorder.h"

#include <gtest/gtest.h>

namespace vx::nazo::vx3::device::test {

namespace {

struct PolicyWorld {
    FakeOutput& add(std::uint32_t kind, std::uint32_t presence = MonitorPresence::Present) {
        auto output = std::make_shared<FakeOutput>(static_cast<std::uint32_t>(outputs.size()), kind,
                                                   presence);
        outputs.push_back(output);
        return *output;
    }
    // The cast holds because add puts nothing but FakeOutput objects into the list.
    FakeOutput& at(std::size_t i) { return static_cast<FakeOutput&>(*outputs[i]); }
    OutputPriorityHeadOutputMappingPolicy priorityPolicy() {
        return OutputPriorityHeadOutputMappingPolicy(
            outputs, std::make_unique<DpHdmiDviVgaPriorityProvider>());
    }
    OutputAssignment assignment(std::uint8_t heads) const {
        return OutputAssignment(0, heads, 0, static_cast<std::uint8_t>(outputs.size()));
    }

    OutputList outputs;
};

std::vector<std::uint32_t> idsOf(const std::vector<Output*>& sorted) {
    std::vector<std::uint32_t> ids;
    for (Output* output : sorted)
        ids.push_back(output->id());
    return ids;
}

} // namespace

TEST(OutputPriorityPolicy, SortsByRankThenBestModeThenClockThenLowerNumber) {
    PolicyWorld world;
    world.add(ConnectorKind::Hdmi).offered.timings = {testTiming(1920, 1080, 148'500)};
    world.add(ConnectorKind::Hdmi).offered.timings = {testTiming(2560, 1440, 241'500)};
    world.add(ConnectorKind::Hdmi).offered.timings = {testTiming(1920, 1080, 148'500)};
    world.add(ConnectorKind::DisplayPortExternal);
    // Offers the largest mode of the HDMI outputs and still sorts first, that is, least preferred:
    // a missing monitor weighs more than a good mode.
    world.add(ConnectorKind::Hdmi, MonitorPresence::NoMonitor).offered.timings = {
        testTiming(3840, 2160, 297'000)};
    world.at(2).clock = 300'000'000;
    // Least preferred first: the monitorless HDMI output, the two 1080p ones (the faster clock
    // later), the 1440p one, then DisplayPort by rank.
    EXPECT_EQ(idsOf(world.priorityPolicy().sortedOutputs()),
              (std::vector<std::uint32_t>{4, 0, 2, 1, 3}));
    // With equal clocks, outputs 0 and 2 differ in their number alone. The lower number is
    // preferred and therefore sorts later, so the two swap places.
    world.at(2).clock = world.at(0).clock;
    EXPECT_EQ(idsOf(world.priorityPolicy().sortedOutputs()),
              (std::vector<std::uint32_t>{4, 2, 0, 1, 3}));
}

TEST(OutputPriorityPolicy, WithAFreeHeadReleasesNobodyButMovesHeadZeroToVga) {
    PolicyWorld world;
    world.add(ConnectorKind::Hdmi);
    world.add(ConnectorKind::Vga);
    auto policy = world.priorityPolicy();
    // With two heads free, HDMI is given head 1 and not head 0. VGA can then take head 0 in the
    // second call without HDMI losing its place.
    auto first = policy.map(world.assignment(2), 0);
    EXPECT_EQ(first->headOf(0), 1) << "head 0 is kept free for the VGA output";
    EXPECT_EQ(first->firstFreeHead(), 0);
    auto second = policy.map(*first, 1);
    EXPECT_EQ(second->headOf(1), 0);
    EXPECT_EQ(second->headOf(0), 1);
    EXPECT_TRUE(second->isActive(0) && second->isActive(1));
}

TEST(OutputPriorityPolicy, TakesAHeadOnlyFromALessPreferredOutput) {
    PolicyWorld world;
    world.add(ConnectorKind::DisplayPortExternal);
    world.add(ConnectorKind::Hdmi);
    world.add(ConnectorKind::DviD);
    auto policy = world.priorityPolicy();
    // The single head is now with HDMI, the middle of the three ranks. DVI ranks lower, so mapping
    // it returns an equal assignment; DisplayPort ranks higher and takes the head. Both attempts
    // start from this same assignment.
    auto onHdmi = policy.map(world.assignment(1), 1);
    EXPECT_EQ(*policy.map(*onHdmi, 2), *onHdmi) << "DVI sorts below the HDMI holder";

    auto taken = policy.map(*onHdmi, 0);
    EXPECT_EQ(taken->headOf(0), 0);
    EXPECT_EQ(taken->headOf(1), noHead);
    EXPECT_TRUE(taken->isActive(0));
}

TEST(OutputPriorityPolicy, EqualOutputsPreferTheLowerNumber) {
    PolicyWorld world;
    world.add(ConnectorKind::Hdmi);
    world.add(ConnectorKind::Hdmi);
    auto policy = world.priorityPolicy();
    // The inner call gives the head to output 1, the outer one maps output 0. The kinds are equal,
    // so the lower number wins and output 1 loses the head again.
    auto result = policy.map(*policy.map(world.assignment(1), 1), 0);
    EXPECT_EQ(result->headOf(0), 0);
    EXPECT_EQ(result->headOf(1), noHead);
}

TEST(OutputPriorityPolicy, UnmapHandsTheFreedHeadToAPresentMonitorOnly) {
    PolicyWorld world;
    world.add(ConnectorKind::Hdmi);
    world.add(ConnectorKind::DisplayPortExternal, MonitorPresence::Unknown);
    world.add(ConnectorKind::DviD);
    auto policy = world.priorityPolicy();
    auto mapped = policy.map(world.assignment(1), 0);
    // A copy made before unmap, to show that the policy works on its own assignment and leaves the
    // caller's alone.
    const OutputAssignment before = *mapped;
    auto result = policy.unmap(*mapped, 0);
    EXPECT_EQ(result->headOf(0), noHead);
    EXPECT_EQ(result->headOf(1), noHead) << "presence unknown is passed over";
    EXPECT_EQ(result->headOf(2), 0);
    EXPECT_EQ(*mapped, before) << "the argument is left unchanged";
}

TEST(KorrenPolicy, FreedHeadsGoAlsoToOutputsOfUnknownPresence) {
    PolicyWorld world;
    // The priorities make the order clear: a lower number is served first. The freed head goes to
    // output 1 with priority 2, although its presence is unknown, and not to output 2 with
    // priority 3, whose monitor is present.
    world.add(ConnectorKind::Hdmi).reportedPriority = 1;
    world.add(ConnectorKind::DisplayPortExternal, MonitorPresence::Unknown).reportedPriority = 2;
    world.add(ConnectorKind::DviD).reportedPriority = 3;
    KorrenOutputPriorityHeadOutputMappingPolicy policy(world.outputs);
    auto mapped = policy.map(world.assignment(1), 0);
    EXPECT_EQ(mapped->headOf(0), 0);
    auto result = policy.unmap(*mapped, 0);
    EXPECT_EQ(result->headOf(1), 0);
    EXPECT_FALSE(result->isActive(1)) << "no monitor known to be present: not marked active";
}

TEST(KorrenPolicy, MapTakesTheHeadFromAnOutputOfHigherReportedPriority) {
    PolicyWorld world;
    world.add(ConnectorKind::Hdmi).reportedPriority = 1;
    world.add(ConnectorKind::DisplayPortExternal).reportedPriority = 5;
    KorrenOutputPriorityHeadOutputMappingPolicy policy(world.outputs);
    // The head starts with output 1, priority 5. Mapping output 0, priority 1, takes it over,
    // while mapping output 1 again changes nothing. The smaller number wins in both directions.
    auto onHigh = policy.map(world.assignment(1), 1);
    auto moved = policy.map(*onHigh, 0);
    EXPECT_EQ(moved->headOf(0), 0);
    EXPECT_EQ(moved->headOf(1), noHead);
    EXPECT_EQ(*policy.map(*moved, 1), *moved) << "a lower-priority holder keeps its head";
    EXPECT_FALSE(policy.requiresRemap(*moved));
}

namespace {

// An SDM-capable HDMI output 0 whose monitor offers a 297 MHz mode, and a DisplayPort output 1.
struct SdmWorld : PolicyWorld {
    // Clocks of outputs are in Hz and those of timings in kHz, so the 297'000 of the mode lies
    // below the output's 300'000'000. Output 1 starts without a monitor, which leaves the SDM
    // output alone until a test plugs one in.
    SdmWorld() {
        FakeOutput& sdm = add(ConnectorKind::Hdmi);
        sdm.extendedClock = true;
        sdm.clock = 300'000'000;
        sdm.offered.timings = {testTiming(3840, 2160, 297'000)};
        add(ConnectorKind::DisplayPortExternal, MonitorPresence::NoMonitor);
    }
    const SDMOutputFinder finder{165'000'000, 300'000'000};
};

} // namespace

TEST(SdmPolicy, ASingleSdmMonitorIsRemappedAndASecondMonitorRestrictsIt) {
    SdmWorld world;
    SDMHeadOutputMappingPolicy policy(world.outputs, world.finder, 2,
                                      std::make_unique<DpHdmiDviVgaPriorityProvider>());
    // Alone, the SDM output is free to use its fast mode: it is not restricted, and the policy
    // asks for a remap.
    auto alone = policy.map(world.assignment(2), 0);
    EXPECT_EQ(alone->headOf(0), 0);
    EXPECT_TRUE(policy.requiresRemap(*alone));
    EXPECT_FALSE(world.at(0).isRestricted());

    // Mapping a second monitor has an effect beyond the returned assignment: it marks output 0
    // itself as restricted. The request for a remap ends with it.
    world.at(1).presence = MonitorPresence::Present;
    auto both = policy.map(*alone, 1);
    EXPECT_TRUE(world.at(0).isRestricted());
    EXPECT_FALSE(world.at(1).isRestricted());
    EXPECT_FALSE(policy.requiresRemap(*both));
}

TEST(SdmPolicy, ARequestedSdmModeGetsTheAdapterToItself) {
    SdmWorld world;
    // Here the fast mode has been requested, not just offered. Mapping output 0 therefore also
    // releases the head that output 1 holds, and one of the two heads stays unused.
    world.at(0).requested = sys::VideoMode(testTiming(3840, 2160, 297'000), 24);
    SDMHeadOutputMappingPolicy policy(world.outputs, world.finder, 2,
                                      std::make_unique<DpHdmiDviVgaPriorityProvider>());
    OutputAssignment start = world.assignment(2);
    start.allocateHead(1, true); // a stale head on the monitorless output
    auto result = policy.map(start, 0);
    EXPECT_EQ(result->headOf(0), 0);
    EXPECT_EQ(result->headOf(1), noHead);
    EXPECT_EQ(result->headsInUse(), 1u);
}

TEST(SdmPolicy, FourOutputsAreReported) {
    SdmWorld world;
    world.add(ConnectorKind::Vga);
    world.add(ConnectorKind::DviD);
    // The recorder has to exist before the policy, since the assertion is raised while the policy
    // is constructed. The world has two outputs of its own, and the two added here make four.
    sys::assertion::AssertRecorder asserts;
    SDMHeadOutputMappingPolicy policy(world.outputs, world.finder, 2,
                                      std::make_unique<DpHdmiDviVgaPriorityProvider>());
    EXPECT_EQ(asserts.count(), 1u);
}

// SDM capability leads to the SDM policy with two heads but not with one, and with two heads it
// goes before the Korren family. Without it, Korren gets its own policy and Tindle the general
// priority policy.
TEST(MappingPolicyFactory, ChoosesBySdmCapabilityHeadCountAndFamily) {
    struct Case {
        bool sdmCapable;
        std::uint8_t heads;
        ChipFamily family;
        const char* expected;
    };
    const Case cases[] = {
        {true, 2, ChipFamily::Korren, "sdm"},
        {true, 1, ChipFamily::Pexa, "priority"},
        {false, 2, ChipFamily::Tindle, "priority"},
        {false, 1, ChipFamily::Korren, "korren"},
    };
    PolicyWorld world;
    world.add(ConnectorKind::Hdmi);
    const SDMOutputFinder finder(165'000'000, 300'000'000);
    for (const Case& c : cases) {
        DeviceConfig config;
        config.sdmCapable = c.sdmCapable;
        config.headCount = c.heads;
        HeadOutputMappingPolicyFactory factory(
            config, std::make_unique<OutputPriorityProviderFactory>(), c.family, "USB_0000");
        auto policy = factory.create(world.outputs, finder);
        // The casts are tried in this order and the first match names the policy, so an object
        // that fits more than one type counts as the earlier one.
        const char* kind =
            dynamic_cast<SDMHeadOutputMappingPolicy*>(policy.get())                    ? "sdm"
            : dynamic_cast<KorrenOutputPriorityHeadOutputMappingPolicy*>(policy.get()) ? "korren"
            : dynamic_cast<OutputPriorityHeadOutputMappingPolicy*>(policy.get())       ? "priority"
                                                                                       : "noHead";
        EXPECT_STREQ(kind, c.expected) << c.sdmCapable << " " << int(c.heads);
    }
}

} // namespace vx::nazo::vx3::device::test
