/*
 * Builds an adapter on top of Vx3Device and switches its outputs to follow the head assignment.
 * Construction has a fixed order: panel properties, the memory check, the head groups, and last
 * the exchange of the suspender that the base was set up with. Afterwards encoder set-ups are made
 * for single heads on request, and each assignment handed in is carried over to the outputs in two
 * passes.
 */
#include "core/device/chip/KorrenDevice.h"

#include "core/device/device/DeviceMemory.h"
#include "core/device/device/encoding/HeadEncoderAssembly.h"
#include "core/sys/assert/Assert.h"

namespace vx::nazo::vx3::device {

// Logged is a virtual base, so the most derived class has to initialise it, not Vx3Device. The
// name is copied into the base and not moved, because the body still needs it for the properties
// and the memory check.
KorrenDevice::KorrenDevice(std::string name, std::unique_ptr<transport::Transport> transport,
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
                           HeadFactory& headFactory, const ModeFilterFactory& modeFilterFactory)
    : Logged("KorrenDevice"),
      Vx3Device(name, std::move(transport), std::move(io), std::move(deviceProtocol), config,
                outputFactory, messageQueue, registrar, commandQueue, std::move(dfu),
                std::move(traceLogger), headFactory,
                std::make_unique<Vx3PageLayoutPolicyFactory>(ChipFamily::Korren), modeFilterFactory,
                std::make_unique<NazoSelectiveSuspenderFactory>()) {
    panelProperties_ = std::make_unique<BasicPanelProperties>(name, registrar, commandQueue);
    // Throws before any head group is built. The destructor below does not run in that case; only
    // the base and the members already constructed are destroyed.
    requireDeviceMemory(name, ChipFamily::Korren, config.headCount, config.memorySize);
    // An adapter that reports no head groups still has its heads and outputs: they form one
    // group, without which no assignment could ever be applied.
    std::uint8_t groups = config.headGroupCount;
    if (groups == 0) {
        VX_LOG(sys::Logger::Warn) << "the adapter reports no head groups; one group is built";
        groups = 1;
    }
    addHeadGroups(headGroupFactory.get(), mappingPolicyFactory.get(), groups);
    // A Korren adapter is never selectively suspended.
    replaceSuspender(std::make_unique<NullNazoSelectiveSuspender>());
}

// This body runs before the Vx3Device part is torn down, so the outputs and what the base took
// over can still be used for switching off.
KorrenDevice::~KorrenDevice() {
    for (const std::shared_ptr<Output>& output : outputs()) {
        if (output->isActive())
            output->deactivate();
    }
}

std::unique_ptr<HeadEncoderSetup>
KorrenDevice::createHeadEncoderSetup(std::uint8_t index,
                                     const sys::option::MultiOption* encoderGroup) {
    // A rejected index becomes 0 before anything is looked up, so layout, writer and units all
    // belong to the same head.
    if (!checkHeadIndex(index))
        index = 0;
    const PageLayoutParameters layout = head(index).layout();
    return std::make_unique<HeadEncoderSetup>(createKorrenHeadEncoderSetup(
        headWriter(index), encoderGroup, headUnits(index), layout, externalEncoders_));
}

void KorrenDevice::applyOutputActivation(OutputAssignment& assignment) {
    // Outputs losing their head are switched off before others are switched on, so that the
    // adapter never drives more outputs than it has heads.
    for (int pass = 0; pass < 2; ++pass) {
        // Pass 0 takes the outputs without a head, pass 1 those with one. If a head moves from
        // output 0 to output 1, pass 0 deactivates output 0 and skips output 1, and pass 1
        // activates output 1.
        for (const std::shared_ptr<Output>& output : outputs()) {
            const auto id = static_cast<std::uint8_t>(output->id());
            const bool hasHead = assignment.headOf(id) != OutputAssignment::None;
            if (hasHead != (pass == 1))
                continue;
            // Only a difference leads to a switch, so applying the same assignment again leaves
            // the outputs alone.
            if (!hasHead && output->isActive())
                output->deactivate();
            else if (hasHead && !output->isActive())
                output->activate();
            assignment.setActive(id, output->isMonitorPresent());
        }
    }
}

} // namespace vx::nazo::vx3::device
