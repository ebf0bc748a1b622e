/*
 * Builds a device in stages that share one Parts object: create screens the name, checkFirmware
 * settles the firmware, build opens the management channel and questions the adapter, and
 * buildDevice picks the device class for the chip family. Built from one stage only lets the next
 * begin, until buildDevice has moved the parts into a device. Then create wraps it in a shared
 * owner whose deleter keeps the dispatcher and the gate alive. Pauses for silent adapters outlast
 * a single create, so they affect later calls for the same name.
 */
#include "core/device/stack/Vx3DeviceFactory.h"

#include "core/device/chip/KorrenDevice.h"
#include "core/device/chip/PexaDevice.h"
#include "core/device/chip/TindleDevice.h"
#include "core/device/chip/TindleDeviceCommon.h"
#include "core/device/device/ChipFamily.h"
#include "core/device/device/DefaultOutputFactory.h"
#include "core/device/device/NullDevice.h"
#include "core/device/protocol/FirmwareTraceLogger.h"
#include "core/device/protocol/OutputManagementProtocolImpl.h"
#include "core/device/stack/ModelTable.h"
#include "core/device/topology/HeadFactory.h"
#include "core/device/topology/HeadGroupFactory.h"
#include "core/device/topology/HeadOutputMappingPolicyFactory.h"
#include "core/device/topology/ModeFilters.h"
#include "core/device/topology/OutputPriorities.h"
#include "core/sys/assert/Assert.h"
#include "core/sys/errors/Exceptions.h"
#include "core/transport/WriterReader.h"

#include <optional>

namespace vx::nazo::vx3::device {

namespace device_stack {
// Its seven characters are the count that create compares; change both together.
constexpr const char* NullDevicePrefix = "NULLVX3";
constexpr std::uint8_t ManagementOutStream = 4;
constexpr std::uint8_t ManagementInStream = 5;
constexpr std::uint32_t HdmiConnector = 4;
} // namespace device_stack

// What one create has made so far. Declared in the order of making, so that a refusal destroys
// them in reverse: the protocol before the channel it talks over, the channel before the
// transport whose streams it holds.
struct Vx3DeviceFactory::Parts {
    Parts(DeviceManagementProtocolFactory& protocols, OutputFactory& outputs,
          sys::ICommandQueueWriter& commands, std::unique_ptr<IManagementProtocolIoFactory> ios,
          transport::TransportFactory& transports)
        : protocolFactory(protocols), outputFactory(outputs), commandQueue(commands),
          ioFactory(std::move(ios)), transportFactory(transports) {}

    DeviceManagementProtocolFactory& protocolFactory;
    OutputFactory& outputFactory;
    sys::ICommandQueueWriter& commandQueue;
    std::unique_ptr<IManagementProtocolIoFactory> ioFactory;
    transport::TransportFactory& transportFactory;

    std::unique_ptr<libfirmwareupdater::IDfuInterface> dfu;
    std::unique_ptr<transport::Transport> transport;
    std::unique_ptr<ManagementProtocolIo> io;
    // The channel the device takes over with io; none for the null device.
    ManagementProtocolIo* channel = nullptr;
    std::unique_ptr<DeviceManagementProtocol> protocol;
    DeviceConfig config;
    // The initial value never chooses a device: build overwrites it before calling buildDevice.
    ChipFamily family = ChipFamily::Pexa;
    std::unique_ptr<Device> device;
};

// The factory itself sends through messageQueue_, while devices get the gate, which can be cut off
// from the core. The dispatcher and the gate are shared because a device can outlive the factory.
Vx3DeviceFactory::Vx3DeviceFactory(
    FirmwareCompatibilityEnforcer& enforcer, sys::Sender& messageQueue,
    sys::properties::ThreadSafePropertiesRegistrar& registrar,
    std::unique_ptr<SkuChecker> skuChecker,
    std::unique_ptr<libfirmwareupdater::DfuInterfaceFactory> dfuFactory, const sys::Clock& clock)
    : sys::Identity("Vx3DeviceFactory", nullptr), sys::Logger::Logged("Vx3DeviceFactory"),
      eventDispatcher_(std::make_shared<sys::EventDispatcherThread>()), enforcer_(enforcer),
      messageQueue_(messageQueue),
      gate_(std::make_shared<CoreServicesGate>(messageQueue, registrar)),
      dfuFactory_(std::move(dfuFactory)), skuChecker_(std::move(skuChecker)),
      silentAdapters_(clock) {}

Vx3DeviceFactory::~Vx3DeviceFactory() {
    // This cuts devices still alive off from the core; the gate object itself stays until the last
    // deleter holding it is gone. The core's queue and registrar must still exist here.
    gate_->close();
}

DeviceStack Vx3DeviceFactory::create(const std::string& connectionName,
                                     DeviceManagementProtocolFactory& protocolFactory,
                                     OutputFactory& outputFactory, DeviceDeleter deleter,
                                     sys::ICommandQueueWriter& commandQueue,
                                     std::unique_ptr<IManagementProtocolIoFactory> ioFactory,
                                     transport::TransportFactory& transportFactory) {
    Parts parts(protocolFactory, outputFactory, commandQueue, std::move(ioFactory),
                transportFactory);
    DeviceStack stack;
    try {
        // A name shorter than the prefix compares unequal and does not throw. A null device skips
        // the pause, the firmware check and the channel.
        if (connectionName.compare(0, 7, device_stack::NullDevicePrefix) == 0) {
            parts.device = std::make_unique<NullDevice>(connectionName);
            stack.outcome = DeviceOutcome::Built;
        } else if (const std::int64_t pause = silentAdapters_.remainingMs(connectionName)) {
            VX_LOG(sys::Logger::Debug)
                << connectionName << ": asked again for its configuration in " << pause << " ms";
            stack.outcome = DeviceOutcome::NotNow;
        } else {
            stack.outcome = checkFirmware(connectionName, parts);
            if (stack.outcome == DeviceOutcome::Built)
                stack.outcome = build(connectionName, parts);
        }
    } catch (...) {
        // Whatever was made is released with parts, the device class (which owns the rest by
        // now) first.
        VX_LOG(sys::Logger::Error)
            << connectionName
            << ": the device stack could not be built: " << sys::describeCurrentException();
        // Overwrites what an earlier stage may have stored, such as Built from checkFirmware, so
        // that a throw is not taken for success.
        stack.outcome = DeviceOutcome::NotUsable;
        return stack;
    }
    if (stack.outcome != DeviceOutcome::Built || !parts.device)
        return stack;
    // The device hands out shared references to itself: enable_shared_from_this is set up by
    // this one shared owner, whose deleter the caller chose. The channel lives as long as the
    // device; its teardown begins when the last owner lets go, wherever the deleter then
    // destroys the device. The deleter, with the dispatcher and the gate it keeps, lives as long
    // as the device's own weak reference to itself, so until the device is destroyed, also when
    // that destruction is posted elsewhere.
    stack.device = std::shared_ptr<Device>(parts.device.release(),
                                           [dispatcher = eventDispatcher_, gate = gate_,
                                            channel = parts.channel,
                                            deleter = std::move(deleter)](Device* device) {
                                               // This must precede the deleter: the device owns the
                                               // channel, and once the deleter has run the pointer
                                               // may dangle.
                                               if (channel != nullptr)
                                                   channel->beginTeardown();
                                               deleter(device);
                                               // The casts do nothing at run time. The captures
                                               // matter because the channel was given the
                                               // dispatcher as a bare pointer and the device was
                                               // given the gate by reference.
                                               static_cast<void>(dispatcher);
                                               static_cast<void>(gate);
                                           });
    return stack;
}

void Vx3DeviceFactory::forget(const std::string& connectionName) {
    silentAdapters_.forget(connectionName);
}

// Built here means that build may go on, not that a device exists. The interface stays in parts
// and is later moved into the device.
std::int32_t Vx3DeviceFactory::checkFirmware(const std::string& name, Parts& parts) {
    parts.dfu = dfuFactory_->create(name);
    if (!parts.dfu) {
        VX_ASSERT_FAILED("the DFU interface factory made an interface");
        VX_LOG(sys::Logger::Warn) << name
                                  << ": no DFU interface; the firmware check goes on "
                                     "without one";
        parts.dfu = std::make_unique<libfirmwareupdater::AbsentDfuInterface>();
    }
    const int enforced = enforcer_.enforce(name, *parts.dfu);
    // This relies on the order of the EnforceResult values: those below TooManyAttempts are tried
    // again later. TooManyAttempts itself is not below the limit, so the stack is still built with
    // it.
    if (enforced < EnforceResult::TooManyAttempts) {
        VX_LOG(sys::Logger::Info) << name << ": the firmware update failed; asked again later";
        return DeviceOutcome::NotNow;
    }
    if (enforced == EnforceResult::PackageSent) {
        VX_LOG(sys::Logger::Info) << name << ": new firmware was sent; the adapter restarts";
        return DeviceOutcome::NotUsable;
    }
    return DeviceOutcome::Built;
}

// The configuration must come first, since the compatibility check, the model check and the device
// class all use it; capabilities are requested only from an accepted model. A refusal leaves what
// was made in parts, which create releases.
std::int32_t Vx3DeviceFactory::build(const std::string& name, Parts& parts) {
    parts.transport = parts.transportFactory.createTransport();
    if (!parts.transport) {
        VX_LOG(sys::Logger::Error) << name << ": no transport could be opened";
        return DeviceOutcome::NotNow;
    }
    auto out = parts.transport->createOutStream(device_stack::ManagementOutStream);
    auto in = parts.transport->createInStream(device_stack::ManagementInStream);
    // The channel takes over both streams and gets the dispatcher as a bare pointer, so the
    // dispatcher has to live as long as the channel.
    parts.io = parts.ioFactory->create(transport::makeWriterReader(std::move(out), std::move(in)),
                                       eventDispatcher_.get());
    // Noted now because io is moved into the device later and the deleter needs the address;
    // moving the unique_ptr does not move the channel.
    parts.channel = parts.io.get();
    parts.protocol = parts.protocolFactory.create(*parts.io);

    const std::optional<DeviceConfig> config = parts.protocol->getDeviceConfig();
    if (!config) {
        // The first silence gives 2000 ms, the second 4000 ms; until that time has passed, create
        // answers NotNow without opening a transport.
        const std::int64_t pause = silentAdapters_.unanswered(name);
        VX_LOG(sys::Logger::Error) << name
                                   << ": the adapter did not give its configuration; asked "
                                      "again in "
                                   << pause << " ms";
        return DeviceOutcome::NotNow;
    }
    // An answer ends the pause even if the adapter is refused below, so a later silence starts
    // again at 2000 ms.
    silentAdapters_.forget(name);
    parts.config = *config;
    messageQueue_.send(DeviceStackMessage::ConfigurationRead);

    const bool incompatible = parts.config.compatibilityCode != DeviceConfig::CompatibleCode;
    // The enforcer is asked about compatible firmware as well. Its answer 1 takes precedence: an
    // incompatible adapter then gets NotNow instead of NotUsable.
    const int answer =
        enforcer_.checkCompatibility(name, incompatible, parts.config.firmwareVersion);
    if (answer == 1)
        return DeviceOutcome::NotNow;
    if (incompatible) {
        VX_LOG(sys::Logger::Error)
            << name << ": firmware compatibility code "
            << static_cast<int>(parts.config.compatibilityCode) << ", expected "
            << static_cast<int>(DeviceConfig::CompatibleCode);
        return DeviceOutcome::NotUsable;
    }

    const std::uint32_t sku = parts.config.sku;
    if (!skuChecker_->isSupported(sku)) {
        VX_LOG(sys::Logger::Error) << name << ": product code " << productCodeText(sku)
                                   << " is not an adapter model this system drives";
        messageQueue_.send(DeviceStackMessage::ModelRefused);
        return DeviceOutcome::NotUsable;
    }
    // Reached only for supported codes. With DefaultSkuChecker, 0x2004 arriving alone is recorded
    // and gets NotNow; once 0x2005 has been asked about too, that one passes at once and 0x2004 at
    // its next try.
    if (!skuChecker_->partnerSeen(sku)) {
        VX_LOG(sys::Logger::Info) << name << ": product code " << productCodeText(sku)
                                  << " waits for the other adapter of its pair";
        messageQueue_.send(DeviceStackMessage::ModelRefused);
        return DeviceOutcome::NotNow;
    }

    const std::optional<NazoCapabilities> caps = parts.protocol->getCapabilities();
    if (!caps) {
        VX_LOG(sys::Logger::Error) << name << ": the adapter did not give its capabilities";
        return DeviceOutcome::NotNow;
    }
    const std::optional<ChipFamily> family = chipFamilyFromCapabilities(caps->chipFamily);
    if (!family) {
        VX_LOG(sys::Logger::Error) << name << ": chip family " << static_cast<int>(caps->chipFamily)
                                   << " is not driven here";
        return DeviceOutcome::NotUsable;
    }
    parts.family = *family;
    return buildDevice(name, parts);
}

// The helpers made first take the channel by reference while parts still owns it; the device then
// takes over the channel, protocol and transport together. headFactory and the filters are locals,
// so a device constructor must not keep references to them.
std::int32_t Vx3DeviceFactory::buildDevice(const std::string& name, Parts& parts) {
    auto traceLogger = createFirmwareTraceLogger(*parts.io, name);
    auto mappingPolicyFactory = std::make_unique<HeadOutputMappingPolicyFactory>(
        parts.config, std::make_unique<OutputPriorityProviderFactory>(), parts.family, name);
    auto headGroupFactory = createDefaultHeadGroupFactory(*parts.io, parts.config, parts.family);
    DefaultHeadFactory headFactory;

    switch (parts.family) {
    case ChipFamily::Pexa: {
        // Codes 0x1000 to 0x1FFF get the No4kHdmiFactory: 0x1004 lies 4 above the first code,
        // within the 4096, while 0x2000 lies 4096 above and falls outside. The family comes from
        // the capabilities and the code from the configuration, so the two are tested separately.
        std::unique_ptr<ModeFilterFactory> filters;
        if (isNo4kHdmiProduct(parts.config.sku))
            filters = std::make_unique<No4kHdmiFactory>();
        else
            filters = std::make_unique<PassThroughFilterFactory>();
        parts.device = std::make_unique<PexaDevice>(
            name, std::move(parts.transport), std::move(parts.io), std::move(parts.protocol),
            parts.config, parts.outputFactory, *gate_, &gate_->registrar(), &parts.commandQueue,
            std::move(parts.dfu), std::move(mappingPolicyFactory), std::move(traceLogger),
            std::move(headGroupFactory), headFactory, *filters);
        break;
    }
    case ChipFamily::Tindle: {
        // One output of connector kind 4 is enough for TindleDeviceCommon. With kinds 1, 4, 1 the
        // loop stops after output 1 and output 2 is not asked; with no outputs the plain
        // TindleDevice is made.
        bool hdmi = false;
        for (std::uint8_t output = 0; output < parts.config.outputCount && !hdmi; ++output) {
            // This object lives for one round and must be gone before parts.io is moved, as it
            // holds a reference to the channel. It reports to the core's queue directly, not
            // through the gate.
            auto protocol = createOutputManagementProtocol(*parts.io, output, messageQueue_, 1);
            hdmi = protocol->getOutputConfig().connectorKind == device_stack::HdmiConnector;
        }
        if (hdmi)
            parts.device = std::make_unique<TindleDeviceCommon>(
                name, std::move(parts.transport), std::move(parts.io), std::move(parts.protocol),
                parts.config, parts.outputFactory, *gate_, &gate_->registrar(), &parts.commandQueue,
                std::move(parts.dfu), std::move(mappingPolicyFactory), std::move(traceLogger),
                std::move(headGroupFactory), headFactory);
        else
            parts.device = std::make_unique<TindleDevice>(
                name, std::move(parts.transport), std::move(parts.io), std::move(parts.protocol),
                parts.config, parts.outputFactory, *gate_, &gate_->registrar(), &parts.commandQueue,
                std::move(parts.dfu), std::move(mappingPolicyFactory), std::move(traceLogger),
                std::move(headGroupFactory), headFactory);
        break;
    }
    case ChipFamily::Korren: {
        // The Korren streams need their own policy set; the transport made first is handed
        // over, so the management channel's streams stay as they are.
        parts.transport = parts.transportFactory.createKorrenTransport(std::move(parts.transport));
        // The first transport has been given away by now, so there is nothing to fall back on; the
        // whole stack is tried again later.
        if (!parts.transport) {
            VX_LOG(sys::Logger::Error) << name << ": no Korren transport could be opened";
            return DeviceOutcome::NotNow;
        }
        const NoHdReadyFactory filters;
        parts.device = std::make_unique<KorrenDevice>(
            name, std::move(parts.transport), std::move(parts.io), std::move(parts.protocol),
            parts.config, parts.outputFactory, *gate_, &gate_->registrar(), &parts.commandQueue,
            std::move(parts.dfu), std::move(mappingPolicyFactory), std::move(traceLogger),
            std::move(headGroupFactory), headFactory, filters);
        break;
    }
    }
    // What is made of the device later (its outputs' displays) is told to the host under the
    // arrival its transport was opened on, not under whatever arrival bears its name by then.
    parts.device->setArrival(parts.transportFactory.openedDevice());
    return DeviceOutcome::Built;
}

} // namespace vx::nazo::vx3::device
