#pragma once
// An adapter that is not there: one head and one output over a USB device that swallows
// everything, so that the whole frame road runs without hardware. Names containing "#ff" get
// the Tindle-style pipeline, others the Pexa-style one. Immutable after construction; any
// thread.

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

class NullDevice : public Device {
public:
    static constexpr std::uint32_t FrameStoreBytes = 0x300000;

    // The name is the connection name the device factory received.
    explicit NullDevice(const std::string& name);
    ~NullDevice() override;

    // Any index other than 0 is an assertion failure; the null head is returned regardless.
    Head& head(std::uint8_t index) override;
    // The Tindle chain over the device's frame store, or the Pexa chain over the null head's
    // pages with the idle-time quality policy alone. Any index other than 0 is an assertion
    // failure; the null head's chain is made regardless.
    std::unique_ptr<HeadEncoderSetup>
    createHeadEncoderSetup(std::uint8_t index,
                           const sys::option::MultiOption* encoderGroup) override;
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

    Output& output() { return output_; }

private:
    // The tests' view of its state.
    friend struct NullDeviceTestAccess;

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
