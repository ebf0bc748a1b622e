/*
 * Creates the streams of a USB adapter over writers shared by OUT endpoint and condenses link
 * failures into one transport error. Both create methods ask the endpoint strategy for an endpoint
 * and get its writer from writerFor, which subscribes to the writer's errors when this transport
 * first meets it. Read failures of the input streams arrive through the shared forwarder, write
 * failures from the writers' own sources, and both end in handle. The writer list records the
 * subscriptions that the destructor has to undo. A successor takes over the list and the
 * forwarder, so streams made earlier keep a listener.
 */
#include "core/transport/DirectUsbTransport.h"

#include "core/platform/usb/Results.h"
#include "core/platform/usb/async/ZeroCopyBufferSink.h"
#include "core/sys/assert/Assert.h"
#include "core/transport/DirectUsbInStream.h"
#include "core/transport/DirectUsbOutStream.h"
#include "core/transport/Packet.h"

#include <algorithm>
#include <cstring>

namespace vx::nazo::vx3::transport {

DirectUsbTransport::DirectUsbTransport(std::shared_ptr<UsbConnectionController> controller,
                                       std::shared_ptr<AsyncWriterFactory> writerFactory,
                                       std::unique_ptr<StreamAlignmentPolicy> alignmentPolicy,
                                       std::unique_ptr<EndpointStrategy> endpointStrategy,
                                       std::unique_ptr<SessionIdPolicy> sessionPolicy,
                                       std::unique_ptr<Transport> previous)
    : Identity("DirectUsbTransport", {}, nullptr), Logged("DirectUsbTransport"),
      controller_(std::move(controller)), endpointStrategy_(std::move(endpointStrategy)),
      sessionPolicy_(std::move(sessionPolicy)), alignmentPolicy_(std::move(alignmentPolicy)),
      writerFactory_(std::move(writerFactory)),
      forwarder_(std::make_shared<UsbErrorEventForwarder>()) {
    // writerFor and createInStream test these pointers again, so a transport lacking one hands out
    // null instead of a stream that depends on it.
    if (!controller_ || !writerFactory_)
        VX_ASSERT_FAILED("a controller and a writer factory");
    // The takeover may replace the forwarder made above, so the subscription has to come after it.
    takeOver(std::move(previous));
    subscribe(forwarder_.get());
}

void DirectUsbTransport::takeOver(std::unique_ptr<Transport> previous) {
    if (!previous)
        return;
    // A transport of another type gives nothing up: it is destroyed on return and this one starts
    // with its own forwarder and no writers.
    auto* old = dynamic_cast<DirectUsbTransport*>(previous.get());
    if (old == nullptr) {
        VX_ASSERT_FAILED("the previous transport is a DirectUsbTransport");
        return;
    }
    if (old->forwarder_) {
        // The old transport is detached before its forwarder moves. Input streams it created share
        // that forwarder, and their errors now reach this transport.
        old->unsubscribe(old->forwarder_.get());
        forwarder_ = std::move(old->forwarder_);
    }
    for (sys::usb::AsyncWriter* writer : old->writers_) {
        writers_.push_back(writer);
        // The old transport is still subscribed at this point, so a writer error during the
        // takeover finds at least one listener.
        subscribe(&writer->errorSource());
    }
    // previous goes here: it unsubscribes from its writers and holds no forwarder any more.
}

DirectUsbTransport::~DirectUsbTransport() {
    while (!writers_.empty()) {
        unsubscribe(&writers_.back()->errorSource());
        writers_.pop_back();
    }
    // The forwarder is null when a successor has taken it. Otherwise this drops one reference, and
    // input streams that share it keep it alive.
    if (forwarder_) {
        unsubscribe(forwarder_.get());
        forwarder_.reset();
    }
}

// Finds or makes the writer of an OUT endpoint, or answers null. The factory keeps ownership, so
// the pointer must not be deleted.
sys::usb::AsyncWriter* DirectUsbTransport::writerFor(std::uint8_t endpoint) {
    if (!writerFactory_)
        return nullptr;
    const AsyncWriterFactory::Result found = writerFactory_->writerFor(endpoint);
    if (found.writer == nullptr)
        return nullptr;
    // Streams on the same endpoint get the same writer. A second subscription would not be undone,
    // because the destructor unsubscribes once per list entry.
    if (std::find(writers_.begin(), writers_.end(), found.writer) != writers_.end())
        return found.writer;
    writers_.push_back(found.writer);
    subscribe(&found.writer->errorSource());
    // A RESET packet goes out when the factory has just made the writer, ahead of the streams' own
    // packets. A writer that already existed may be carrying streams, so it gets none. The error
    // subscription comes first, so a failure of this write is heard too.
    if (found.created) {
        sys::usb::ZeroCopyWrite room(*found.writer, packet::HeaderSize);
        if (room.status() == 0) {
            packet::writeHeader(static_cast<std::uint8_t*>(room.buffer()), packet::Reset, 0, 0, 0);
            room.commit(packet::HeaderSize);
            found.writer->flush();
        } else {
            // Missing room is logged and does not stop the stream: the writer is still returned.
            VX_LOG(sys::Logger::Error) << "no room for the RESET packet of endpoint "
                                       << static_cast<int>(endpoint) << ": " << room.status();
        }
    }
    return found.writer;
}

std::unique_ptr<OutStream> DirectUsbTransport::createOutStream(std::uint8_t streamId) {
    const std::uint8_t endpoint = endpointStrategy_->outEndpoint(streamId);
    if (sys::usb::isInEndpoint(endpoint))
        VX_ASSERT_FAILED("an OUT endpoint");
    sys::usb::AsyncWriter* writer = writerFor(endpoint);
    if (writer == nullptr) {
        VX_LOG(sys::Logger::Error) << "no writer for stream " << static_cast<int>(streamId);
        return nullptr;
    }
    // Each stream owns its session policy, so it receives a clone and this transport keeps the
    // original for later streams.
    return std::make_unique<DirectUsbOutStream>(
        writer, streamId, alignmentPolicy_->alignment(streamId), sessionPolicy_->clone());
}

std::unique_ptr<InStream> DirectUsbTransport::createInStream(std::uint8_t streamId) {
    const std::uint8_t outEndpoint = endpointStrategy_->outEndpoint(streamId);
    if (sys::usb::isInEndpoint(outEndpoint))
        VX_ASSERT_FAILED("an OUT endpoint");
    const std::uint8_t inEndpoint = endpointStrategy_->inEndpoint(streamId);
    // An input stream needs the OUT writer as well, because it announces itself with a TRANS
    // packet. The direction of the IN endpoint is checked in the stream's constructor.
    sys::usb::AsyncWriter* writer = writerFor(outEndpoint);
    const UsbHandleRef usbHandle = controller_ ? controller_->usbHandle() : nullptr;
    if (writer == nullptr || !usbHandle) {
        VX_LOG(sys::Logger::Error)
            << "no USB device for input stream " << static_cast<int>(streamId);
        return nullptr;
    }
    // The stream keeps a plain reference to neither the transport nor its controller, but it
    // shares the forwarder, through which its failures are raised.
    return std::make_unique<DirectUsbInStream>(writer, *usbHandle, inEndpoint, streamId, forwarder_,
                                               sessionPolicy_->clone());
}

// One broken link can be reported by several writers and input streams. The first report is logged
// with its status and raised as an event that carries no status; later ones are dropped. The lock
// makes test and set one step, and it stays held until notify returns. A takeover does not copy
// the latch, so the successor can report an error of its own.
void DirectUsbTransport::handle(const sys::EventTemplate<sys::usb::UsbErrorEvent>::Source*,
                                const sys::usb::UsbErrorEvent& event) {
    sys::ScopedLock lock(lock_);
    if (errorLatched_)
        return;
    errorLatched_ = true;
    VX_LOG(sys::usb::failureLevel(event.status)) << "the USB link has failed: " << event.status;
    notify(TransportErrorEvent{});
}

} // namespace vx::nazo::vx3::transport
