/*
 * Builds an adapter with at most one head group on top of Vx3Device, makes encoder set-ups that
 * depend on the kind of transport, and switches eco mode. An eco mode request first passes checks
 * that change nothing, then goes to the connection controller and the firmware interface where
 * they exist, and last to the device protocol, whose answer decides the result.
 */
#include "core/device/chip/PexaDevice.h"

#include "core/device/device/DeviceMemory.h"
#include "core/device/device/encoding/HeadEncoderAssembly.h"

namespace vx::nazo::vx3::device {

// The base keeps the suspender set-up passed to it here, whereas KorrenDevice replaces its own.
// The name is copied, not moved, because the body reads it again.
PexaDevice::PexaDevice(std::string name, std::unique_ptr<transport::Transport> transport,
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
                       const ModeFilterFactory& modeFilterFactory)
    : Logged("PexaDevice"),
      Vx3Device(name, std::move(transport), std::move(io), std::move(deviceProtocol), config,
                outputFactory, messageQueue, registrar, commandQueue, std::move(dfu),
                std::move(traceLogger), headFactory,
                std::make_unique<Vx3PageLayoutPolicyFactory>(ChipFamily::Pexa), modeFilterFactory,
                std::make_unique<NazoSelectiveSuspenderFactory>()) {
    panelProperties_ = std::make_unique<BasicPanelProperties>(name, registrar, commandQueue);
    // The memory check comes before the group is built, so an adapter that fails it gets none. The
    // number of heads does not change the number of groups: 1 head or 4 heads give one group, 0
    // heads give none.
    requireDeviceMemory(name, ChipFamily::Pexa, config.headCount, config.memorySize);
    // An adapter without heads has no group to report, and nothing to assign.
    addHeadGroups(headGroupFactory.get(), mappingPolicyFactory.get(), config.headCount > 0 ? 1 : 0);
}

PexaDevice::~PexaDevice() = default;

std::unique_ptr<HeadEncoderSetup>
PexaDevice::createHeadEncoderSetup(std::uint8_t index,
                                   const sys::option::MultiOption* encoderGroup) {
    // A rejected index falls back to head 0. This has to come first, since the layout, the log
    // line, the writer and the units all use the corrected value.
    if (!checkHeadIndex(index))
        index = 0;
    Head& target = head(index);
    const PageLayoutParameters layout = target.layout();
    // Read from the transport at each call and passed on to the set-up, so the choice holds for
    // that set-up only.
    const bool asynchronous = transport().kind() == transport::TransportKind::Asynchronous;
    if (asynchronous)
        VX_LOG(sys::Logger::Info) << "head " << int{index}
                                  << " streams over the network: tiles are split for it";
    return std::make_unique<HeadEncoderSetup>(createPexaHeadEncoderSetup(
        headWriter(index), encoderGroup, headUnits(index), layout, asynchronous));
}

bool PexaDevice::setEcoMode(bool on) {
    // Support is asked for only when switching on. Switching off goes ahead without the query, so
    // a failed read of the state cannot keep eco mode on.
    if (on) {
        EcoMode eco;
        if (!deviceProtocol().getEcoMode(eco) || !eco.supported)
            return false;
    }
    bool directlyAttached = false;
    // One directly attached output among several is enough. With no outputs the flag stays false,
    // and the call returns before anything has been switched.
    for (const std::shared_ptr<Output>& output : outputs())
        directlyAttached =
            directlyAttached || output->outputType() == ConnectorKind::DirectlyAttached;
    if (!directlyAttached)
        return false;
    VX_LOG(sys::Logger::Info) << "switching eco mode " << (on ? "on" : "off");
    // Both the controller and the firmware interface may be null; each is skipped on its own, and
    // neither affects the return value.
    if (ConnectionController* controller = transport().connectionController())
        controller->passThroughA(on ? 1 : 0);
    if (libfirmwareupdater::IDfuInterface* firmware = dfu())
        firmware->setPowerFlag(on);
    // The USB link's power flag alone does not change the panel's power use: the adapter is
    // told, and its answer is what the caller gets.
    if (!deviceProtocol().setEcoMode(on)) {
        VX_LOG(sys::Logger::Warn) << "the adapter refused to switch eco mode "
                                  << (on ? "on" : "off");
        // Unlike the earlier false results, this one comes after the controller and the firmware
        // interface have been given the new value.
        return false;
    }
    return true;
}

} // namespace vx::nazo::vx3::device
