#pragma once
// The transport factory of the device model. "USB_" names (exact case) get the USB stack: a
// connection controller over the opened device and an asynchronous writer factory, made once
// per factory and shared by every transport it builds, and a direct USB transport (or a network
// transport when the adapter offers an acceptable network path). Names beginning with "FILE"
// get a capture-file transport; any other name goes to the network opener. No lock: the device
// model's thread calls it, one operation at a time.

#include "core/platform/usb/Bus.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/option/DataStore.h"
#include "core/sys/time/Clock.h"
#include "core/transport/AsyncWriterFactory.h"
#include "core/transport/HostNetworks.h"
#include "core/transport/StreamPolicies.h"
#include "core/transport/SystemHostNetworks.h"
#include "core/transport/TransportFactory.h"
#include "core/transport/UsbConnectionController.h"

#include <functional>
#include <memory>
#include <string>

namespace vx::nazo::vx3::transport {

class DefaultTransportFactory : public TransportFactory, public virtual sys::Logger::Logged {
public:
    // A network transport for a connection text, or null; it may throw.
    using NetworkOpener = std::function<std::unique_ptr<Transport>(const std::string&)>;
    // Runs an opened network transport as an asynchronous transport sharing the controller.
    using AsyncWrapper = std::function<std::unique_ptr<Transport>(
        std::unique_ptr<Transport>, std::shared_ptr<device::ConnectionController>)>;

    struct NetworkRoad {
        NetworkOpener opener;
        AsyncWrapper wrapper;
        // The host's interfaces, against which an adapter's reported address is judged: this
        // machine's unless replaced; null uses no reported address. Not owned.
        const HostNetworks* hostNetworks = &systemHostNetworks();
    };

    // settings may be null, and is shared with whoever else reads it on the same thread; bus and
    // clock are not owned and outlive the factory. captureFolder is where "FILE" names write (the
    // debug directory when empty).
    DefaultTransportFactory(std::string connectionName,
                            std::shared_ptr<sys::option::DataStore> settings, sys::usb::Bus& bus,
                            NetworkRoad network, const sys::Clock& clock,
                            std::string captureFolder = {});

    std::unique_ptr<Transport> createTransport() override;
    std::unique_ptr<Transport> createKorrenTransport() override;
    std::unique_ptr<Transport> createKorrenTransport(std::unique_ptr<Transport> previous) override;
    sys::WeakIdentity openedDevice() const override { return opened_; }

private:
    // The tests' view of what it shares with the transports.
    friend struct DefaultTransportFactoryTestAccess;

    struct Policies {
        std::unique_ptr<SessionIdPolicy> session;
        std::unique_ptr<StreamAlignmentPolicy> alignment;
        std::unique_ptr<EndpointStrategy> endpoints;
    };

    std::unique_ptr<Transport> build(Policies policies, std::unique_ptr<Transport> previous);
    std::unique_ptr<Transport> buildUsb(Policies policies, std::unique_ptr<Transport> previous);
    std::unique_ptr<Transport>
    wrapNetwork(std::unique_ptr<Transport> network,
                std::shared_ptr<device::ConnectionController> controller);
    UsbHandleRef openHandle();
    bool copyUsbDataToFile();

    std::string connectionName_;
    std::shared_ptr<sys::option::DataStore> settings_;
    sys::usb::Bus& bus_;
    NetworkRoad network_;
    const sys::Clock& clock_;
    std::string captureFolder_;
    std::shared_ptr<UsbConnectionController> usbController_;
    std::shared_ptr<device::NullConnectionController> nullController_;
    std::shared_ptr<DefaultAsyncWriterFactory> writerFactory_;
    sys::WeakIdentity opened_;
};

// Whether a setting's text counts as true: its first character is T, t, Y or y, or it reads as a
// non-zero integer.
bool settingTextIsTrue(const std::string& text);

} // namespace vx::nazo::vx3::transport
