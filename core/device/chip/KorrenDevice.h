#pragma once
// A Korren-family adapter: as many head groups as it reports, a memory minimum per head, never
// selectively suspended, and outputs switched on and off as the assignment gives and takes
// their heads.

#include "core/device/device/Vx3Device.h"
#include "core/device/device/properties/BasicPanelProperties.h"
#include "core/device/topology/HeadGroupFactory.h"
#include "core/device/topology/HeadOutputMappingPolicy.h"
#include "core/encoder/threaded/ExternalEncoder.h"

#include <memory>
#include <string>

namespace vx::nazo::vx3::device {

class KorrenDevice : public Vx3Device {
public:
    // InsufficientDeviceMemoryException when the adapter has too little memory for its heads.
    // The mapping policy factory and the head-group factory are used during construction only.
    KorrenDevice(std::string name, std::unique_ptr<transport::Transport> transport,
                 std::unique_ptr<ManagementProtocolIo> io,
                 std::unique_ptr<DeviceManagementProtocol> deviceProtocol,
                 const DeviceConfig& config, OutputFactory& outputFactory,
                 sys::Sender& messageQueue,
                 sys::properties::ThreadSafePropertiesRegistrar* registrar,
                 sys::ICommandQueueWriter* commandQueue,
                 std::unique_ptr<libfirmwareupdater::IDfuInterface> dfu,
                 std::unique_ptr<IHeadOutputMappingPolicyFactory> mappingPolicyFactory,
                 std::unique_ptr<FirmwareTraceLogger> traceLogger,
                 std::unique_ptr<HeadGroupFactory> headGroupFactory, HeadFactory& headFactory,
                 const ModeFilterFactory& modeFilterFactory);
    // Switches every active output off first.
    ~KorrenDevice() override;

    std::unique_ptr<HeadEncoderSetup>
    createHeadEncoderSetup(std::uint8_t index,
                           const sys::option::MultiOption* encoderGroup) override;
    bool familyFlag() const override { return false; }
    bool setEcoMode(bool) override { return false; }
    bool cyclePanelPower() override { return false; }
    void applyOutputActivation(OutputAssignment& assignment) override;

private:
    std::unique_ptr<BasicPanelProperties> panelProperties_;
    // Outlives every head's encoder set-up made from it.
    encoder::NullExternalEncoderFactory externalEncoders_;
};

} // namespace vx::nazo::vx3::device
