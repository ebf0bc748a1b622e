#pragma once
// The transport of a USB-attached adapter: packets go straight into one asynchronous bulk writer
// per endpoint. The first transport that brings a writer into use sends a RESET packet on it;
// the first USB error of any writer or input stream becomes the transport's one
// TransportErrorEvent. A Korren transport takes over the transport it replaces, so that streams
// opened on the old one keep reporting to the new one.

#include "core/platform/usb/async/AsyncEvents.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/threads/CriticalSection.h"
#include "core/transport/AsyncWriterFactory.h"
#include "core/transport/StreamPolicies.h"
#include "core/transport/Transport.h"
#include "core/transport/UsbConnectionController.h"
#include "core/transport/UsbErrorEventForwarder.h"

#include <memory>
#include <vector>

namespace vx::nazo::vx3::transport {

class DirectUsbTransport : public Transport,
                           public sys::EventTemplate<sys::usb::UsbErrorEvent>::Handler,
                           public sys::Logger::Logged {
public:
    using UsbErrorEventForwarder = transport::UsbErrorEventForwarder;

    // Empty controller or writer factory: an assertion failure; such a transport cannot create
    // streams. previous (may be empty) is taken over when it is a DirectUsbTransport.
    DirectUsbTransport(std::shared_ptr<UsbConnectionController> controller,
                       std::shared_ptr<AsyncWriterFactory> writerFactory,
                       std::unique_ptr<StreamAlignmentPolicy> alignmentPolicy,
                       std::unique_ptr<EndpointStrategy> endpointStrategy,
                       std::unique_ptr<SessionIdPolicy> sessionPolicy,
                       std::unique_ptr<Transport> previous = nullptr);
    ~DirectUsbTransport() override;

    std::unique_ptr<OutStream> createOutStream(std::uint8_t streamId) override;
    std::unique_ptr<InStream> createInStream(std::uint8_t streamId) override;
    device::ConnectionController* connectionController() override { return controller_.get(); }
    TransportKind kind() override { return TransportKind::Direct; }

    void handle(const sys::EventTemplate<sys::usb::UsbErrorEvent>::Source* source,
                const sys::usb::UsbErrorEvent& event) override;

private:
    sys::usb::AsyncWriter* writerFor(std::uint8_t endpoint);
    void takeOver(std::unique_ptr<Transport> previous);

    std::shared_ptr<UsbConnectionController> controller_;
    std::unique_ptr<EndpointStrategy> endpointStrategy_;
    std::unique_ptr<SessionIdPolicy> sessionPolicy_;
    sys::CriticalSection lock_;
    bool errorLatched_ = false;
    std::unique_ptr<StreamAlignmentPolicy> alignmentPolicy_;
    std::shared_ptr<AsyncWriterFactory> writerFactory_;
    std::vector<sys::usb::AsyncWriter*> writers_;
    std::shared_ptr<UsbErrorEventForwarder> forwarder_;
};

} // namespace vx::nazo::vx3::transport
