#pragma once
// The transport of an adapter reached over the network: runs the link on a transport thread of
// its own and hands out streams that talk to that thread through their workers. The thread's
// error events are raised again as this transport's own. Streams must be destroyed before the
// transport.
#include "core/sys/assert/Assert.h"
#include "core/transport/EventRelay.h"
#include "core/transport/Transport.h"
#include "core/transport/network/AsyncOutStream.h"
#include "core/transport/network/AsyncTransportThread.h"

#include <memory>

namespace vx::nazo::vx3::transport {

class AsyncTransport : public Transport {
public:
    // The controller must not be empty.
    AsyncTransport(std::unique_ptr<AsyncTransportCommon> impl,
                   std::shared_ptr<device::ConnectionController> controller);
    ~AsyncTransport() override;

    // Null when the stream id has a stream already.
    std::unique_ptr<OutStream> createOutStream(std::uint8_t streamId) override;
    std::unique_ptr<InStream> createInStream(std::uint8_t streamId) override;
    device::ConnectionController* connectionController() override { return controller_.get(); }
    TransportKind kind() override { return TransportKind::Asynchronous; }

    AsyncTransportThread& thread() { return *thread_; }

private:
    std::unique_ptr<AsyncTransportCommon> impl_;
    std::unique_ptr<AsyncTransportThread> thread_;
    std::shared_ptr<device::ConnectionController> controller_;
    std::unique_ptr<EventRelay<TransportErrorEvent>> relay_;
};

} // namespace vx::nazo::vx3::transport
