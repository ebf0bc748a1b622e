/*
 * Ties the link, its transport thread and the error relay together, and makes each stream by
 * asking the thread for a worker and wrapping it. Both the thread and the streams refer to objects
 * owned here, so teardown follows a fixed order.
 */
#include "core/transport/network/AsyncTransport.h"

#include "core/transport/network/AsyncInStream.h"

namespace vx::nazo::vx3::transport {

AsyncTransport::AsyncTransport(std::unique_ptr<AsyncTransportCommon> impl,
                               std::shared_ptr<device::ConnectionController> controller)
    : impl_(std::move(impl)), thread_(std::make_unique<AsyncTransportThread>(*impl_)),
      controller_(std::move(controller)) {
    if (!controller_)
        VX_ASSERT_FAILED("an asynchronous transport has a connection controller");
    relay_ = std::make_unique<EventRelay<TransportErrorEvent>>(thread_.get(), *this);
}

AsyncTransport::~AsyncTransport() {
    // The thread uses impl_ until it is joined, so impl_ is destroyed last. The relay goes before
    // the thread whose events it listens to.
    impl_->shutdown();
    thread_->stop();
    relay_.reset();
    thread_.reset();
    controller_.reset();
    impl_.reset();
}

std::unique_ptr<OutStream> AsyncTransport::createOutStream(std::uint8_t streamId) {
    StreamWorkerImpl* worker = thread_->addStream(streamId, StreamWorkerImpl::Output);
    // The thread gives no worker when the id is in use or its limit of streams is reached.
    if (worker == nullptr)
        return nullptr;
    return std::make_unique<AsyncOutStream>(*thread_, *worker, streamId,
                                            AsyncOutStream::Limits{5000, 2});
}

std::unique_ptr<InStream> AsyncTransport::createInStream(std::uint8_t streamId) {
    StreamWorkerImpl* worker = thread_->addStream(streamId, StreamWorkerImpl::Input);
    if (worker == nullptr)
        return nullptr;
    return std::make_unique<AsyncInStream>(*thread_, *worker, streamId);
}

} // namespace vx::nazo::vx3::transport
