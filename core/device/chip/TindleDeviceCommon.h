#pragma once
// A Tindle-family adapter: one head group, every head decoding from a frame store in its own share
// of the adapter's memory, no memory minimum, no eco mode, and outputs that switch themselves.
// Adapters with an HDMI connector are built as this class; the others as TindleDevice.

#include "core/device/device/Vx3Device.h"
#include "core/device/topology/HeadGroupFactory.h"
#include "core/device/topology/HeadOutputMappingPolicy.h"
#include "core/encoder/framestore/IfbAddressCalculator.h"

#include <memory>
#include <string>
#include <vector>

namespace vx::nazo::vx3::device {

class TindleDeviceCommon : public Vx3Device {
public:
    // The mapping policy factory and the head-group factory are used during construction only.
    // Modes pass unfiltered on this family.
    TindleDeviceCommon(std::string name, std::unique_ptr<transport::Transport> transport,
                       std::unique_ptr<ManagementProtocolIo> io,
                       std::unique_ptr<DeviceManagementProtocol> deviceProtocol,
                       const DeviceConfig& config, OutputFactory& outputFactory,
                       sys::Sender& messageQueue,
                       sys::properties::ThreadSafePropertiesRegistrar* registrar,
                       sys::ICommandQueueWriter* commandQueue,
                       std::unique_ptr<libfirmwareupdater::IDfuInterface> dfu,
                       std::unique_ptr<IHeadOutputMappingPolicyFactory> mappingPolicyFactory,
                       std::unique_ptr<FirmwareTraceLogger> traceLogger,
                       std::unique_ptr<HeadGroupFactory> headGroupFactory,
                       HeadFactory& headFactory);
    ~TindleDeviceCommon() override;

    std::unique_ptr<HeadEncoderSetup>
    createHeadEncoderSetup(std::uint8_t index,
                           const sys::option::MultiOption* encoderGroup) override;
    bool familyFlag() const override { return false; }
    bool setEcoMode(bool) override { return false; }
    // Blanks head 0 and takes its panel through power saving and back.
    bool cyclePanelPower() override;
    void activateOutputs(const OutputAssignment&) override {}

private:
    // One per head, indexed by head number (see TindleFrameStores.h).
    std::vector<std::unique_ptr<encoder::IfbAddressCalculator>> frameStores_;
};

} // namespace vx::nazo::vx3::device
