/*
 * Checks which head drives which output, how connectors are ranked, and which modes count as SDM.
 * An OutputAssignment is built from first head, head count, first output and output count; it
 * holds one map keyed by head, one keyed by output, and a set of active outputs. The tests look at
 * a pairing from both sides, because each change has to keep the two maps in step. In assign(),
 * 255 on either side means "none" and releases the other side.
 */
#include "core/device/topology/OutputAssignment.h"
#include "core/device/tests/OutputAssignmentTestAccess.h"
#include "core/device/tests/TopologyDoubles.h"
#include "core/device/topology/OutputPriorities.h"
#include "core/device/topology/SDMOutputFinder.h"
#include "core/sys/assert/AssertRecorder.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vx::nazo::vx3::device::test {

TEST(OutputAssignment, StartsWithFreeHeadsAndHeadlessOutputs) {
    const OutputAssignment a(0, 2, 0, 3);
    EXPECT_EQ(a.firstFreeHead(), 0);
    for (std::uint8_t output : {0, 1, 2})
        EXPECT_EQ(a.headOf(output), noHead);
    EXPECT_EQ(a.outputOf(1), noHead);
    EXPECT_TRUE(OutputAssignmentTestAccess::activeOutputs(a).empty());
    // Three heads counted from 254 take in 255, which is skipped because it is the marker for
    // "none", so two keys remain.
    EXPECT_EQ(OutputAssignment(254, 3, 0, 0).headInUse().size(), 2u) << "255 is never a key";
}

TEST(OutputAssignment, AllocatesTheFirstFreeHeadUntilNoneIsLeft) {
    OutputAssignment a(0, 2, 0, 3);
    // Heads go out in the order of the requests, not by output number: output 2 asks first and
    // gets head 0, then output 0 gets head 1.
    EXPECT_TRUE(a.allocateHead(2, true));
    EXPECT_EQ(a.headOf(2), 0);
    EXPECT_TRUE(a.isActive(2));
    EXPECT_TRUE(a.allocateHead(0, false));
    EXPECT_EQ(a.headOf(0), 1);
    EXPECT_FALSE(a.isActive(0));
    // With both heads taken, the request fails and output 1 stays headless; no other output is
    // evicted.
    EXPECT_FALSE(a.allocateHead(1, true));
    EXPECT_EQ(a.headOf(1), noHead);
    EXPECT_EQ(a.headsInUse(), 2u);
}

TEST(OutputAssignment, AssignMovesAHeadAndClearsTheActiveMarkOfWhatItReleases) {
    OutputAssignment a(0, 2, 0, 3);
    a.allocateHead(2, true); // head 0
    a.allocateHead(0, true); // head 1
    // Head 1 leaves output 0 and output 2 leaves head 0, so head 0 becomes free. Both outputs lose
    // their active mark, even output 2, which has a head again at once.
    a.assign(1, 2);
    EXPECT_EQ(a.headOf(0), noHead);
    EXPECT_EQ(a.headOf(2), 1);
    EXPECT_EQ(a.firstFreeHead(), 0);
    EXPECT_FALSE(a.isActive(2));
    EXPECT_FALSE(a.isActive(0));

    a.assign(255, 2);
    EXPECT_EQ(a.headOf(2), noHead);
    a.assign(0, 1);
    a.assign(0, 255);
    EXPECT_EQ(a.headOf(1), noHead);
    EXPECT_EQ(a.headsInUse(), 0u);
}

TEST(OutputAssignment, UnknownNumbersAreReportedAndChangeNothing) {
    OutputAssignment a(0, 2, 0, 2);
    const OutputAssignment before = a;
    sys::assertion::AssertRecorder asserts;
    // Heads are 0 and 1, outputs 0 and 1. Head 5, output 7 and output 9 are each unknown and
    // report one assertion apiece, three in all.
    a.assign(5, 0);
    a.assign(0, 7);
    EXPECT_FALSE(a.allocateHead(9, true));
    EXPECT_EQ(asserts.count(), 3u);
    EXPECT_EQ(a, before);
}

TEST(OutputAssignment, MakePrimaryExchangesWithHeadZeroAndKeepsTheActiveMarks) {
    OutputAssignment a(0, 2, 0, 3);
    a.allocateHead(2, true);  // head 0
    a.allocateHead(0, false); // head 1
    const auto active = OutputAssignmentTestAccess::activeOutputs(a);
    // The argument is a head, not an output. Head 1 holds output 0, so outputs 0 and 2 trade
    // heads; unlike assign(), the exchange leaves the active marks alone.
    EXPECT_TRUE(a.makePrimary(1));
    EXPECT_EQ(a.headOf(0), 0);
    EXPECT_EQ(a.headOf(2), 1);
    EXPECT_EQ(OutputAssignmentTestAccess::activeOutputs(a), active);
    EXPECT_TRUE(a.makePrimary(0));
    EXPECT_FALSE(a.makePrimary(255));

    OutputAssignment headless(0, 2, 0, 2);
    headless.allocateHead(1, true); // head 0
    // Head 1 is free here, and the exchange still succeeds: output 1 moves to head 1 and head 0 is
    // left without an output.
    EXPECT_TRUE(headless.makePrimary(1));
    EXPECT_EQ(headless.headOf(1), 1);
    EXPECT_EQ(headless.firstFreeHead(), 0);
}

TEST(OutputAssignment, MergesDisjointAssignmentsOnly) {
    OutputAssignment a(0, 1, 0, 1);
    const OutputAssignment b(1, 1, 1, 2);
    EXPECT_TRUE(a.merge(b));
    EXPECT_EQ(a.headInUse().size(), 2u);
    EXPECT_EQ(OutputAssignmentTestAccess::outputHead(a).size(), 3u);
    const OutputAssignment before = a;
    // Head 0 and output 0 are in both assignments, so the merge is refused as a whole and leaves
    // nothing half added.
    EXPECT_FALSE(a.merge(OutputAssignment(0, 1, 0, 1)));
    EXPECT_EQ(a, before);
}

TEST(OutputAssignment, RestrictsToTheOthersHeadsAndOutputs) {
    OutputAssignment device(0, 2, 0, 3);
    device.allocateHead(0, true); // head 0
    device.allocateHead(2, true); // head 1
    // Keeps head 1 and outputs 1 and 2. The pair of head 1 and output 2 survives, but the active
    // set is carried over whole: it still names output 0, which is outside the part.
    const auto part = device.restrictTo(OutputAssignment(1, 1, 1, 2));
    EXPECT_EQ(part->headInUse().size(), 1u);
    EXPECT_EQ(OutputAssignmentTestAccess::outputHead(*part).size(), 2u);
    EXPECT_EQ(part->headOf(2), 1);
    EXPECT_EQ(part->headOf(1), noHead);
    EXPECT_EQ(OutputAssignmentTestAccess::activeOutputs(*part),
              OutputAssignmentTestAccess::activeOutputs(device));
    EXPECT_EQ(*device.clone(), device);
}

TEST(OutputPriorities, RankConnectorsByTable) {
    const DpHdmiDviVgaPriorityProvider dpFirst;
    const VgaDviHdmiDpPriorityProvider vgaFirst;
    // Indexed by connector kind; a larger number ranks higher. Kinds 0 and 1 rank the same in both
    // tables, and for kinds 2 to 7 the two ranks add up to 7, so one order is the reverse of the
    // other.
    const std::uint32_t dp[] = {1, 6, 2, 3, 4, 5, 5, 3};
    const std::uint32_t vga[] = {1, 6, 5, 4, 3, 2, 2, 4};
    for (std::uint32_t kind = 0; kind < 8; ++kind) {
        EXPECT_EQ(dpFirst.priority(kind), dp[kind]) << kind;
        EXPECT_EQ(vgaFirst.priority(kind), vga[kind]) << kind;
    }
    sys::assertion::AssertRecorder asserts;
    // Kind 8 lies past the table. It yields 0, below the lowest real rank of 1, along with an
    // assertion.
    EXPECT_EQ(dpFirst.priority(8), 0u);
    EXPECT_EQ(asserts.count(), 1u);
}

TEST(OutputPriorities, FactoryChoosesByTheModelAfterTheMediumPrefix) {
    const OutputPriorityProviderFactory factory({"ABCD"});
    const auto vgaRank = [&](const std::string& name) {
        return factory.create(name)->priority(ConnectorKind::Vga);
    };
    EXPECT_EQ(vgaRank("USB_ABCD_0001"), 5u);
    EXPECT_EQ(vgaRank("USB_ABCE_0001"), 2u);
    EXPECT_EQ(vgaRank("USB_ABC"), 2u) << "a short model selects the DisplayPort-first table";
    // A name that is exactly the four-character prefix has an empty model and gets the default
    // table; the three characters of "USB" end before the model could start, which throws.
    EXPECT_EQ(vgaRank("USB_"), 2u);
    EXPECT_THROW(factory.create("USB"), std::out_of_range);
}

TEST(SDMOutputFinder, FindsModesBetweenTheTwoLimitsThatTheOutputCanCarry) {
    // The limits are in Hz while timings carry kHz: 148'500 lies below the range, 297'000 inside
    // it and 300'001 just above.
    const SDMOutputFinder finder(165'000'000, 300'000'000);
    FakeOutput output(0, ConnectorKind::Hdmi, MonitorPresence::Present);
    output.extendedClock = true;
    output.clock = 300'000'000;
    EXPECT_FALSE(finder.isSdmMode(output, testTiming(1920, 1080, 148'500)));
    EXPECT_TRUE(finder.isSdmMode(output, testTiming(3840, 2160, 297'000)));
    EXPECT_FALSE(finder.isSdmMode(output, testTiming(3840, 2160, 300'001)));
    // The output's own clock counts as well: 297 MHz is within the finder's range but more than
    // this output's 250 MHz.
    output.clock = 250'000'000;
    EXPECT_FALSE(finder.isSdmMode(output, testTiming(3840, 2160, 297'000)));

    output.clock = 300'000'000;
    // isSdmOutput() goes by the timings the output offers, isRequestedModeSdm() by the mode
    // requested of it. Both need the extended clock.
    output.offered.extraTimings = {testTiming(3840, 2160, 297'000)};
    EXPECT_TRUE(finder.isSdmOutput(output));
    output.requested = sys::VideoMode(testTiming(3840, 2160, 297'000), 24);
    EXPECT_TRUE(finder.isRequestedModeSdm(output));
    output.extendedClock = false;
    EXPECT_FALSE(finder.isSdmOutput(output));
    EXPECT_FALSE(finder.isRequestedModeSdm(output));
    output.extendedClock = true;
    output.presence = MonitorPresence::Unknown;
    EXPECT_FALSE(finder.isSdmOutput(output));
}

} // namespace vx::nazo::vx3::device::test
