/*
 * Extends the common adapter with a monitor panel and its buttons. The base class is built first
 * with the heads and outputs; the constructor then opens a second protocol to the first output,
 * hands it to the panel properties and switches button events on last. A press the panel
 * properties report comes back through the callback and is raised as a MonitorButtonEvent.
 */
#include "core/device/chip/TindleDevice.h"

#include "core/device/protocol/OutputManagementProtocolImpl.h"

namespace vx::nazo::vx3::device {

namespace tindle_device {
// This second protocol of output 0 reads and writes the panel only: the output's own protocol
// follows its plug events.
constexpr std::int32_t IgnorePlugEvents = 0;
} // namespace tindle_device

TindleDevice::TindleDevice(std::string name, std::unique_ptr<transport::Transport> transport,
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
                           HeadFactory& headFactory)
    : Logged("TindleDevice"),
      TindleDeviceCommon(std::move(name), std::move(transport), std::move(io),
                         std::move(deviceProtocol), config, outputFactory, messageQueue, registrar,
                         commandQueue, std::move(dfu), std::move(mappingPolicyFactory),
                         std::move(traceLogger), std::move(headGroupFactory), headFactory) {
    // Checked before front() and head(0) are used below, neither of which has anything to return
    // on an adapter without outputs or heads.
    if (outputs().empty() || headCount() == 0)
        throw std::invalid_argument("a panel adapter needs an output and a head");
    std::unique_ptr<OutputManagementProtocol> panelProtocol = createOutputManagementProtocol(
        this->io(), static_cast<std::uint8_t>(outputs().front()->id()), messageQueue,
        tindle_device::IgnorePlugEvents);
    // The panel goes by the adapter's name and head 0's id, so listeners that compare ids match
    // its button events to that head.
    NazoId panel(this->name(), static_cast<std::int32_t>(head(0).id()));
    panelProperties_ = std::make_unique<Vx3PanelProperties>(
        std::move(panel), registrar, this->io(), std::move(panelProtocol), commandQueue,
        [this](const NazoId& id) {
            // The callback captures this, so the panel properties must not outlive the device.
            raiseMonitorButton(MonitorButtonEvent{id, 0});
        });
    // Comes last, when the properties that handle the buttons exist. A refusal is only logged: the
    // device stays usable without buttons.
    if (!this->deviceProtocol().enableButtonEvents(true))
        VX_LOG(sys::Logger::Warn) << "the adapter did not switch its button events on";
}

TindleDevice::~TindleDevice() {
    // Events go off while the panel properties still exist; a refusal does not stop the teardown.
    if (!deviceProtocol().enableButtonEvents(false))
        VX_LOG(sys::Logger::Warn) << "the adapter did not switch its button events off";
    panelProperties_.reset();
}

} // namespace vx::nazo::vx3::device
