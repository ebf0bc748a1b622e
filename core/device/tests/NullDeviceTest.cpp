/*
 * Exercises a device that is built from nothing but a name: one head, one output, neutral answers,
 * and a stream that accepts encoded bytes without error. Two tests measure traffic through
 * sys::usb::loopbackByteCount(), a counter that is not tied to one device object, so they compare
 * it with a value read beforehand instead of with zero. NullDeviceTestAccess reads the pipeline
 * choice and the address calculator straight from the device's members.
 */
#include "core/device/device/NullDevice.h"
#include "core/device/device/MeasuringDevice.h"
#include "core/device/tests/OutputAssignmentTestAccess.h"
#include "core/sys/assert/AssertRecorder.h"
#include "core/transport/Packet.h"

#include <gtest/gtest.h>

#include <vector>

namespace vx::nazo::vx3::device {

struct NullDeviceTestAccess {
    static bool tindlePipeline(const NullDevice& object) { return object.tindlePipeline_; }
    static encoder::IfbAddressCalculator& addressCalculator(NullDevice& object) {
        return *object.addresses_;
    }
};

} // namespace vx::nazo::vx3::device

namespace vx::nazo::vx3::device::test {

TEST(NullDevice, HasOneHeadOneOutputAndNeutralAnswers) {
    // Must be owned by a shared_ptr, because shared_from_this() at the end of the test throws on
    // an object that no shared_ptr owns.
    const auto device = std::make_shared<NullDevice>("NULLVX3");
    EXPECT_EQ(device->headCount(), 1);
    Head& head = device->head(0);
    {
        sys::assertion::AssertRecorder asserts;
        // With one head, index 1 is out of range: the call reports one assertion and falls back to
        // head 0, so the caller still gets a valid reference.
        EXPECT_EQ(&device->head(1), &head);
        EXPECT_EQ(asserts.count(), 1u);
    }
    EXPECT_TRUE(head.isMonitorConnected());
    EXPECT_TRUE(device->familyFlag());
    EXPECT_EQ(device->name(), "");
    EXPECT_EQ(device->firmwareVersion(), sys::VersionTriple{});
    EXPECT_EQ(device->headValues(), nullptr);
    EXPECT_FALSE(device->setSuspendCondition(true));
    EXPECT_FALSE(device->isSuspended());
    // Offers two heads and two outputs. The device keeps none of them, so both maps and the active
    // set read back empty.
    device->applyOutputAssignment(std::make_unique<OutputAssignment>(0, 2, 0, 2), nullptr);
    const auto assignment = device->outputAssignment();
    EXPECT_TRUE(assignment->headInUse().empty());
    EXPECT_TRUE(OutputAssignmentTestAccess::outputHead(*assignment).empty());
    EXPECT_TRUE(OutputAssignmentTestAccess::activeOutputs(*assignment).empty());
    EXPECT_EQ(device->shared_from_this(), device);
}

TEST(NullDevice, ItsOutputIsAPresentVgaMonitorAt165MHz) {
    NullDevice device("NULLVX3#ff");
    Output& output = device.output();
    EXPECT_EQ(output.outputType(), ConnectorKind::Vga);
    EXPECT_EQ(output.highestPixelClock(), 165'000'000u);
    EXPECT_TRUE(output.isMonitorPresent() && output.isActive() && output.supportsExtendedClock());
    EXPECT_FALSE(output.isPresenceUnknown() || output.isRestricted());
    EXPECT_EQ(output.priority(), 255);
    EXPECT_FALSE(output.getRequestedMode().isValid());
    EXPECT_EQ(output.getRequestedMode().name, "Invalid video mode");
}

TEST(NullDevice, ChoosesItsPipelineByNameAndBuildsItsHeadsChain) {
    struct Case {
        const char* name;
        bool tindle;
    };
    // The third name has "#ff" in the middle, which shows that the choice depends neither on the
    // whole name nor on its ending.
    for (const Case& c :
         {Case{"NULLVX3", false}, Case{"NULLVX3#ff", true}, Case{"NULLVX3_#ff_2", true}}) {
        NullDevice device(c.name);
        EXPECT_EQ(NullDeviceTestAccess::tindlePipeline(device), c.tindle) << c.name;
        // Half of 0x300000 is 0x180000 bytes, the same for both pipelines.
        EXPECT_EQ(NullDeviceTestAccess::addressCalculator(device).bufferSize(),
                  NullDevice::FrameStoreBytes / 2);
        const auto setup = device.createHeadEncoderSetup(0, nullptr);
        ASSERT_NE(setup, nullptr) << c.name;
        EXPECT_NE(setup->videoStreamStrategy, nullptr) << c.name;
        EXPECT_NE(setup->tileRenderer, nullptr) << c.name;
        EXPECT_NE(setup->qualityPolicy, nullptr) << c.name;
    }
    EXPECT_EQ(NullDevice::FrameStoreBytes, 0x300000u);
}

TEST(NullDevice, SwallowsWhatItsHeadWrites) {
    NullDevice device("NULLVX3");
    const std::uint64_t before = sys::usb::loopbackByteCount();
    transport::Writer& writer = device.head(0).streamWriter();
    std::uint8_t* room = writer.getBuffer(64, 0);
    ASSERT_NE(room, nullptr);
    // One atom: its 16-bit length, then the bytes it covers.
    std::fill(room, room + 64, std::uint8_t{0x5A});
    // The length leaves out its own two bytes: 64 - 2 = 62. It is written after the fill, which
    // would otherwise overwrite it.
    transport::packet::writeU16(room, 62);
    // commit() takes the end of the written bytes, not their count.
    EXPECT_GE(writer.commit(room + 64, 0), 0);
    EXPECT_GE(writer.endTransaction(), 0);
    EXPECT_GE(writer.flush(), 0);
    EXPECT_GT(sys::usb::loopbackByteCount(), before);
}

TEST(MeasuringDevice, TakesEveryWriteAndNeverDelivers) {
    sys::usb::MeasuringDevice device;
    const std::vector<std::uint8_t> data(4096, 1);
    const std::uint64_t before = sys::usb::loopbackByteCount();
    EXPECT_EQ(device.write(0x02, data.data(), 4096), 4096);
    EXPECT_EQ(sys::usb::loopbackByteCount() - before, 4096u);
    std::uint8_t buffer[8];
    // A read fails with a negative result instead of reporting zero bytes, so a caller can tell it
    // from an empty success.
    EXPECT_EQ(device.read(0x84, buffer, sizeof buffer), -5);
    EXPECT_EQ(device.controlTransfer(0, 0, 0, 0, nullptr, 0, 0), 0);
    ASSERT_NE(device.getWaitable(), nullptr);
}

} // namespace vx::nazo::vx3::device::test
