#pragma once
// A Pexa-family adapter: one head group, a memory minimum per head, eco mode for adapters with a
// directly attached panel, and a panel without properties.

#include "core/device/device/Vx3Device.h"
#include "core/device/device/properties/BasicPanelProperties.h"
#include "core/device/topology/HeadGroupFactory.h"
#include "core/device/topology/HeadOutputMappingPolicy.h"

#include <memory>
#include <string>

namespace vx::nazo::vx3::device {

class PexaDevice : public Vx3Device {
public:
    // InsufficientDeviceMemoryException when the adapter has too little memory for its heads.
    // The mapping policy factory and the head-group factory are used during construction only.
    PexaDevice(std::string name, std::unique_ptr<transport::Transport> transport,
               std::unique_ptr<ManagementProtocolIo> io,
               std::unique_ptr<DeviceManagementProtocol> deviceProtocol, const DeviceConfig& config,
               OutputFactory& outputFactory, sys::Sender& messageQueue,
               sys::properties::ThreadSafePropertiesRegistrar* registrar,
               sys::ICommandQueueWriter* commandQueue,
               std::unique_ptr<libfirmwareupdater::IDfuInterface> dfu,
               std::unique_ptr<IHeadOutputMappingPolicyFactory> mappingPolicyFactory,
               std::unique_ptr<FirmwareTraceLogger> traceLogger,
               std::unique_ptr<HeadGroupFactory> headGroupFactory, HeadFactory& headFactory,
               const ModeFilterFactory& modeFilterFactory);
    ~PexaDevice() override;

    std::unique_ptr<HeadEncoderSetup>
    createHeadEncoderSetup(std::uint8_t index,
                           const sys::option::MultiOption* encoderGroup) override;
    bool familyFlag() const override { return true; }
    // Switches the adapter's eco mode and reports whether the adapter took the change; false
    // without a change when it has no eco mode or no directly attached panel.
    bool setEcoMode(bool on) override;
    bool cyclePanelPower() override { return false; }

private:
    std::unique_ptr<BasicPanelProperties> panelProperties_;
};

} // namespace vx::nazo::vx3::device
