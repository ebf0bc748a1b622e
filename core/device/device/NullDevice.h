#pragma once
// An adapter that is not there: one head and one output over a USB device that swallows
// everything, so that the whole frame road runs without hardware. Names containing "#ff" get
// the Tindle-style pipeline, others the Pexa-style one. Immutable after construction; any
// thread.
//
// The head's encoding pipeline is made beside the pipeline builders, by a class derived from
// this one: a function returning std::unique_ptr<HeadEncoderSetup> needs the record's full
// definition wherever it is defined (its return statement may destroy the result), and the
// record belongs to the builders. This class hands over everything the set-up is made from.

#include "core/device/device/Device.h"
#include "core/device/device/MeasuringDevice.h"
#include "core/device/device/NullOutput.h"
#include "core/device/topology/NullHead.h"
#include "core/encoder/framestore/IfbAddressCalculator.h"
#include "core/sys/time/StopWatchClock.h"
#include "core/transport/AsyncWriterFactory.h"
#include "core/transport/BufferSinkWriter.h"
#include "core/transport/Transport.h"
#include "core/transport/UsbConnectionController.h"

#include <memory>
#include <string>

namespace vx::nazo::vx3::device {

// What the null device's head pipeline is made from. The references stay valid as long as the
// device.
struct NullPipelineParts {
    transport::BufferSinkWriter& sink;
    encoder::IfbAddressCalculator& addresses;
    // The null head's layout: the head's NBufferedPageLayout is made from it, and its page count
    // is the renderer's.
    PageLayoutParameters layout;
    // The Tindle-style pipeline rather than the Pexa-style one.
    bool tindlePipeline;
    // May be null.
    const sys::option::MultiOption* encoderGroup;
};

class NullDevice : public Device {
public:
    static constexpr std::uint32_t FrameStoreBytes = 0x300000;

    // The name is the connection name the device factory received.
    explicit NullDevice(const std::string& name);
    ~NullDevice() override;

    // Any index other than 0 is an assertion failure; the null head is returned regardless.
    Head& head(std::uint8_t index) override;
    std::uint8_t headCount() const override { return 1; }
    void reapplyOutputAssignment() override {}
    void applyOutputAssignment(std::unique_ptr<OutputAssignment>,
                               std::unique_ptr<std::vector<std::int32_t>>) override {}
    std::unique_ptr<OutputAssignment> outputAssignment() const override {
        return std::make_unique<OutputAssignment>();
    }
    void resetStreamEndpoints() override {}
    bool familyFlag() const override { return true; }
    bool setEcoMode(bool) override { return false; }
    bool setSuspendCondition(bool) override { return false; }
    bool setSuspendBlocked(bool) override { return false; }
    bool cyclePanelPower() override { return false; }
    std::unique_ptr<std::vector<std::int32_t>> headValues() const override { return nullptr; }
    void processFirmwareTrace() override {}
    bool querySuspendedDevice() override { return false; }
    bool isSuspended() const override { return false; }
    void trySelectiveSuspend() override {}
    std::string name() const override { return {}; }
    void announceMonitors() override {}
    sys::VersionTriple firmwareVersion() const override { return {}; }

    // What createHeadEncoderSetup builds the head's pipeline from. An index other than 0 is an
    // assertion failure; the null head's parts are given regardless.
    NullPipelineParts pipelineParts(std::uint8_t index,
                                    const sys::option::MultiOption* encoderGroup);

    bool tindlePipeline() const { return tindlePipeline_; }
    Output& output() { return output_; }
    encoder::IfbAddressCalculator& addressCalculator() { return *addresses_; }

private:
    sys::usb::MeasuringDevice measuringDevice_;
    sys::StopWatchClock clock_;
    std::shared_ptr<transport::UsbConnectionController> controller_;
    std::shared_ptr<transport::AsyncWriterFactory> writerFactory_;
    std::unique_ptr<transport::Transport> transport_;
    std::unique_ptr<transport::Writer> writer_;
    std::unique_ptr<NullHead> head_;
    std::unique_ptr<transport::BufferSinkWriter> sink_;
    NullOutput output_;
    bool tindlePipeline_;
    std::unique_ptr<encoder::IfbAddressCalculator> addresses_;
};

// A connection controller over a loopback handle on the device (not owned, must outlive it).
std::shared_ptr<transport::UsbConnectionController>
makeUsbConnectionController(sys::usb::LoopbackDevice& device,
                            std::unique_ptr<transport::ResetableEndpoints> endpoints,
                            const sys::Clock& clock);

} // namespace vx::nazo::vx3::device
