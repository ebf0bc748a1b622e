#pragma once
// The input stream of a network link: one inbound transaction from construction to destruction,
// whose data the worker delivers buffer by buffer; a reader copies it out in pieces of any size
// and never gets bytes of two buffers in one read. One reader thread; read never waits.
#include "core/transport/Streams.h"
#include "core/transport/network/AsyncTransportThread.h"

namespace vx::nazo::vx3::transport {

class AsyncInStream : public InStream {
public:
    AsyncInStream(AsyncTransportThreadInterface& thread, StreamWorker& worker,
                  std::int32_t streamId);
    ~AsyncInStream() override;

    // Bytes copied, 0 when nothing is there, -1 for good after an abort.
    std::int32_t read(std::uint8_t* destination, std::uint64_t capacity) override;
    sys::IWaitable* dataWaitable() override;
    bool failed() const override { return error_ != 0; }

private:
    std::uint32_t transactionCounter_ = 0;
    std::uint64_t readOffset_ = 0;
    std::int32_t streamId_;
    StreamWorker& worker_;
    AsyncTransportThreadInterface& thread_;
    std::int32_t error_ = 0;
    ProtocolBufferPtr current_;
};

} // namespace vx::nazo::vx3::transport
