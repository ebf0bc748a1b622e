#pragma once
// A Tindle-family adapter built into a monitor: adds the monitor panel's properties and its
// buttons; the standby button becomes a MonitorButtonEvent of head 0.

#include "core/device/chip/TindleDeviceCommon.h"
#include "core/device/device/properties/Vx3PanelProperties.h"

#include <memory>
#include <string>

namespace vx::nazo::vx3::device {

class TindleDevice : public TindleDeviceCommon {
public:
    // Arguments as TindleDeviceCommon's. Switches the adapter's button events on; the
    // destructor switches them off first.
    TindleDevice(std::string name, std::unique_ptr<transport::Transport> transport,
                 std::unique_ptr<ManagementProtocolIo> io,
                 std::unique_ptr<DeviceManagementProtocol> deviceProtocol,
                 const DeviceConfig& config, OutputFactory& outputFactory,
                 sys::Sender& messageQueue,
                 sys::properties::ThreadSafePropertiesRegistrar* registrar,
                 sys::ICommandQueueWriter* commandQueue,
                 std::unique_ptr<libfirmwareupdater::IDfuInterface> dfu,
                 std::unique_ptr<IHeadOutputMappingPolicyFactory> mappingPolicyFactory,
                 std::unique_ptr<FirmwareTraceLogger> traceLogger,
                 std::unique_ptr<HeadGroupFactory> headGroupFactory, HeadFactory& headFactory);
    ~TindleDevice() override;

private:
    std::unique_ptr<Vx3PanelProperties> panelProperties_;
};

} // namespace vx::nazo::vx3::device
