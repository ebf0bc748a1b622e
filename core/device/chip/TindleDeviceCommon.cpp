/*
 * Builds the base device with this family's page layout, tile limit and suspender factories, then
 * gives each head a frame store. An encoder set-up for a head joins that head's writer, store,
 * units and current layout, so it has to be made anew after the layout changes.
 */
#include "core/device/chip/TindleDeviceCommon.h"

#include "core/device/chip/TindleFrameStores.h"
#include "core/device/device/encoding/HeadEncoderAssembly.h"

namespace vx::nazo::vx3::device {

// The name parameter has been moved into the base by the time the frame stores are made, hence
// Vx3Device::name(). Both factories are passed on as plain pointers and die with the constructor's
// arguments.
TindleDeviceCommon::TindleDeviceCommon(
    std::string name, std::unique_ptr<transport::Transport> transport,
    std::unique_ptr<ManagementProtocolIo> io,
    std::unique_ptr<DeviceManagementProtocol> deviceProtocol, const DeviceConfig& config,
    OutputFactory& outputFactory, sys::Sender& messageQueue,
    sys::properties::ThreadSafePropertiesRegistrar* registrar,
    sys::ICommandQueueWriter* commandQueue, std::unique_ptr<libfirmwareupdater::IDfuInterface> dfu,
    std::unique_ptr<IHeadOutputMappingPolicyFactory> mappingPolicyFactory,
    std::unique_ptr<FirmwareTraceLogger> traceLogger,
    std::unique_ptr<HeadGroupFactory> headGroupFactory, HeadFactory& headFactory)
    : Logged("TindleDeviceCommon"),
      Vx3Device(std::move(name), std::move(transport), std::move(io), std::move(deviceProtocol),
                config, outputFactory, messageQueue, registrar, commandQueue, std::move(dfu),
                std::move(traceLogger), headFactory,
                std::make_unique<Vx3PageLayoutPolicyFactory>(ChipFamily::Tindle),
                TindleTileLimitFactory(), std::make_unique<NazoSelectiveSuspenderFactory>()),
      frameStores_(
          createTindleFrameStores(config.memorySize, config.headCount, Vx3Device::name())) {
    // An adapter without heads has no group to report, and nothing to assign.
    addHeadGroups(headGroupFactory.get(), mappingPolicyFactory.get(), config.headCount > 0 ? 1 : 0);
}

TindleDeviceCommon::~TindleDeviceCommon() = default;

std::unique_ptr<HeadEncoderSetup>
TindleDeviceCommon::createHeadEncoderSetup(std::uint8_t index, const sys::option::MultiOption*) {
    // An index that fails the check falls back to head 0; the writer, store, units and layout
    // below must all come from the same head.
    if (!checkHeadIndex(index))
        index = 0;
    const PageLayoutParameters layout = head(index).layout();
    return std::make_unique<HeadEncoderSetup>(createTindleHeadEncoderSetup(
        headWriter(index), *frameStores_.at(index), headUnits(index), layout));
}

bool TindleDeviceCommon::cyclePanelPower() {
    if (headCount() == 0)
        return false;
    // Level 3 is what NazoControl uses for its power-off modes and 0 what it uses for an unblanked
    // head. Only the result of the last step is returned.
    Head& panel = head(0);
    panel.setBlanking(true);
    panel.setPowerSaving(3);
    return panel.setPowerSaving(0);
}

} // namespace vx::nazo::vx3::device
