/*
 * Picks a transport by the prefix of the connection name and keeps the USB state that later builds
 * reuse. The public create methods pack their policies and meet in build, which sends USB names to
 * buildUsb, capture names to a file transport and other names to the network opener. The first USB
 * build opens the device and makes the controller and writer factory; a later one just adapts the
 * writer factory to the new endpoint strategy. On the USB and network roads a previous transport
 * of the asynchronous kind comes back unchanged, while a direct USB transport takes its
 * predecessor over. Null means that no transport could be made, but exceptions can also leave from
 * openHandle and from the network opener.
 */
#include "core/transport/DefaultTransportFactory.h"

#include "core/platform/usb/DevicePaths.h"
#include "core/platform/usb/async/AsyncTransferWatcher.h"
#include "core/platform/usb/handles/CopyDataToFileUsbHandleImpl.h"
#include "core/platform/usb/simulators/SimulatedHandle.h"
#include "core/sys/settings/PersistExceptions.h"
#include "core/transport/DirectUsbTransport.h"
#include "core/transport/FileTransport.h"
#include "core/transport/NetworkAddressRule.h"

#include <cstdlib>
#include <exception>

namespace vx::nazo::vx3::transport {

// The letter test looks no further than the first character, so "yellow" is true, while "on" and "
// true" go on to the number test and come out false.
bool settingTextIsTrue(const std::string& text) {
    if (text.empty())
        return false;
    const char first = text[0];
    if (first == 'T' || first == 't' || first == 'Y' || first == 'y')
        return true;
    char* end = nullptr;
    // Base 0 lets the prefix choose the radix: "0x10" reads as 16 and is true, "00" as octal 0 and
    // is false.
    const long long value = std::strtoll(text.c_str(), &end, 0);
    // When nothing was converted, end still points at the start of the text. Trailing characters
    // do not matter, so "2x" is true.
    return end != text.c_str() && value != 0;
}

// The USB controller and the writer factory stay null until the first USB build. The null
// controller is made here, because a plain network link has no USB controller to give to the
// wrapper.
DefaultTransportFactory::DefaultTransportFactory(std::string connectionName,
                                                 std::shared_ptr<sys::option::DataStore> settings,
                                                 sys::usb::Bus& bus, NetworkRoad network,
                                                 const sys::Clock& clock, std::string captureFolder)
    : Identity("DefaultTransportFactory", {}, nullptr), Logged("DefaultTransportFactory"),
      connectionName_(std::move(connectionName)), settings_(std::move(settings)), bus_(bus),
      network_(std::move(network)), clock_(clock), captureFolder_(std::move(captureFolder)),
      nullController_(std::make_shared<device::NullConnectionController>()) {}

std::unique_ptr<Transport> DefaultTransportFactory::createTransport() {
    return build(Policies{std::make_unique<DefaultSessionIdPolicy>(),
                          std::make_unique<DefaultStreamAlignmentPolicy>(),
                          std::make_unique<DefaultEndpointStrategy>()},
                 nullptr);
}

std::unique_ptr<Transport> DefaultTransportFactory::createKorrenTransport() {
    return createKorrenTransport(nullptr);
}

// The policies are new, but previous travels along so that a direct USB transport can pass its
// writers and error forwarder to its successor.
std::unique_ptr<Transport>
DefaultTransportFactory::createKorrenTransport(std::unique_ptr<Transport> previous) {
    return build(Policies{std::make_unique<KorrenSessionIdPolicy>(),
                          std::make_unique<KorrenStreamAlignmentPolicy>(),
                          std::make_unique<KorrenEndpointStrategy>()},
                 std::move(previous));
}

std::unique_ptr<Transport> DefaultTransportFactory::build(Policies policies,
                                                          std::unique_ptr<Transport> previous) {
    // A name shorter than four characters, even an empty one, compares unequal without throwing
    // and ends at the network opener.
    if (connectionName_.compare(0, 4, "USB_") == 0)
        return buildUsb(std::move(policies), std::move(previous));
    // A capture file uses neither the policies nor previous; both are destroyed on return.
    if (connectionName_.compare(0, 4, "FILE") == 0)
        return createFileTransport(connectionName_, captureFolder_);
    // The network link carries every stream policy alike: the transport made before for the
    // adapter goes on, and with it the streams its users already hold. A second link would reset
    // the adapter's receiver under them.
    if (previous && previous->kind() == TransportKind::Asynchronous)
        return previous;
    if (!network_.opener)
        return nullptr;
    // An exception of the opener passes to the caller here. In buildUsb it is caught, because
    // there the direct USB path remains as a fallback.
    std::unique_ptr<Transport> opened = network_.opener(connectionName_);
    if (!opened)
        return nullptr;
    return wrapNetwork(std::move(opened), nullController_);
}

std::unique_ptr<Transport>
DefaultTransportFactory::wrapNetwork(std::unique_ptr<Transport> network,
                                     std::shared_ptr<device::ConnectionController> controller) {
    // The opened link is owned by the parameter, so returning null here also closes it.
    if (!network_.wrapper) {
        VX_LOG(sys::Logger::Error)
            << "no asynchronous transport to run the network link of " << connectionName_;
        return nullptr;
    }
    return network_.wrapper(std::move(network), std::move(controller));
}

bool DefaultTransportFactory::copyUsbDataToFile() {
    if (settings_ == nullptr)
        return false;
    try {
        // Reload and read share the try block, so a PersistException from either one turns the
        // capture off instead of failing the opening of the device.
        settings_->reload();
        // It makes the core write files: taken from the machine's values only.
        const sys::option::DataStore::Value value =
            settings_->get("CopyUsbDataToFile", sys::option::Scope::MachineOnly);
        // A value without an origin counts as off whatever its text says.
        return value.origin != sys::option::None && settingTextIsTrue(value.text);
    } catch (const sys::PersistException& failure) {
        VX_LOG(sys::Logger::Warn) << "\"CopyUsbDataToFile\" not read, nothing is captured: "
                                  << failure.what();
        return false;
    }
}

// Opens the first device of the bus that bears the connection name. A device that refuses to open
// is skipped, so another one of the same name still gets its turn. Null means that nothing could
// be opened.
UsbHandleRef DefaultTransportFactory::openHandle() {
    const std::vector<std::shared_ptr<sys::usb::Device>> devices = bus_.getDevices();
    for (const auto& device : devices) {
        if (!device || device->connectionName() != connectionName_)
            continue;
        const std::string serial = device->serialNumber();
        UsbHandleRef handle = device->open();
        if (!handle)
            continue;
        // A simulator is named by the serial number: a device's path ends in its interface's
        // suffix, which no simulator name carries.
        handle = sys::usb::createSimulatedHandle(handle, serial, false);
        // The capture wrapper goes on last, around whatever handle createSimulatedHandle answered,
        // so it sits outermost.
        if (copyUsbDataToFile())
            handle = sys::usb::makeCopyDataToFileHandle(handle);
        opened_ = sys::WeakIdentity(device);
        return handle;
    }
    // Nothing was opened. A device with the product id from the name but with product,
    // manufacturer and serial number all empty is reported by an exception, which callers can tell
    // from the plain null of an absent adapter. A product id of 0 matches no device.
    const std::int32_t productId = sys::usb::productIdFromConnectionName(connectionName_);
    for (const auto& device : devices) {
        if (device && productId != 0 && device->productId() == productId &&
            device->product().empty() && device->manufacturer().empty() &&
            device->serialNumber().empty())
            throw TransportCreateError("Control transfer error.");
    }
    return nullptr;
}

std::unique_ptr<Transport> DefaultTransportFactory::buildUsb(Policies policies,
                                                             std::unique_ptr<Transport> previous) {
    // If openHandle throws, the controller is still null and the next build searches the bus
    // again. Once made, the controller is kept for later builds, even when the claim below fails.
    if (!usbController_) {
        UsbHandleRef handle = openHandle();
        usbController_ = std::make_shared<UsbConnectionController>(
            handle, std::make_unique<DefaultResetableEndpoints>(), clock_);
        // The writer factory gets a bare pointer to the handle, so the controller has to stay
        // alive as long as the writers are used. The direct transport is therefore given both.
        writerFactory_ = std::make_shared<DefaultAsyncWriterFactory>(
            usbController_->usbHandle().get(), sys::usb::createDefaultAsyncTransferWatcherFactory(),
            policies.endpoints->transferSizeHint());
    } else {
        // The new endpoint strategy may have another transfer size hint. The writer factory is
        // adjusted rather than replaced, because previous and its streams hold bare pointers to
        // its writers.
        writerFactory_->setZeroLengthBoundary(policies.endpoints->transferSizeHint());
    }
    if (!usbController_->isClaimed()) {
        VX_LOG(sys::Logger::Warn) << "the adapter " << connectionName_ << " could not be claimed";
        return nullptr;
    }

    // The claim is tested first, so an unclaimed adapter gives null even when previous could have
    // gone on.
    if (previous && previous->kind() == TransportKind::Asynchronous)
        return previous;
    std::unique_ptr<Transport> transport;
    // A rebuild keeps the road of the first build: the streams of the management channel made
    // over it go on writing through its writers.
    const std::string address = previous ? std::string() : usbController_->networkAddress();
    if (!address.empty()) {
        if (!isAcceptableAdapterAddress(address, network_.hostNetworks)) {
            VX_LOG(sys::Logger::Warn) << "the adapter's network address " << address
                                      << " is not a private address of this host's networks";
        } else if (network_.opener) {
            // A refused address, a null from the opener or the wrapper and an exception all leave
            // transport null, which leads to the direct USB transport below.
            try {
                if (std::unique_ptr<Transport> opened = network_.opener(address)) {
                    // The USB controller goes to the wrapper instead of the null one, so endpoint
                    // resets still reach the adapter while its streams use the network.
                    transport = wrapNetwork(std::move(opened), usbController_);
                    if (transport)
                        VX_LOG(sys::Logger::Info) << "the adapter's streams go over " << address;
                } else {
                    VX_LOG(sys::Logger::Error) << "no network transport to " << address;
                }
            } catch (const std::exception& error) {
                VX_LOG(sys::Logger::Error)
                    << "the network transport to " << address << " failed: " << error.what();
            }
        }
    }
    // previous is null whenever an address was tried, so the network road drops no earlier
    // transport. A direct predecessor arrives here and is taken over.
    if (!transport)
        transport = std::make_unique<DirectUsbTransport>(
            usbController_, writerFactory_, std::move(policies.alignment),
            std::move(policies.endpoints), std::move(policies.session), std::move(previous));
    return transport;
}

} // namespace vx::nazo::vx3::transport
