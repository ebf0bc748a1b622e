#pragma once
// An output stream straight into the asynchronous bulk writer of its OUT endpoint: the caller's
// atoms go out as DATA packets of whole atoms (at most 4064 payload bytes), each packet padded
// to the stream's alignment, behind a TRANS packet that announces every change of flags. The
// writer's flush events are raised again by the stream, on the writer's watcher thread.

#include "core/platform/usb/async/AsyncWriter.h"
#include "core/sys/instrumentation/Instrumented.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/threads/CriticalSection.h"
#include "core/transport/EventRelay.h"
#include "core/transport/Packet.h"
#include "core/transport/ProtocolBufferFifo.h"
#include "core/transport/StreamPolicies.h"
#include "core/transport/Streams.h"

#include <memory>

namespace vx::nazo::vx3::transport {

class DirectUsbOutStream : public OutStream,
                           public sys::instrumentation::Instrumented,
                           public sys::Logger::Logged {
public:
    // The writer is not owned: the transport's writer factory keeps it alive.
    DirectUsbOutStream(sys::usb::AsyncWriter* writer, std::uint8_t streamId, std::int32_t alignment,
                       std::unique_ptr<SessionIdPolicy> sessionPolicy);
    ~DirectUsbOutStream() override;

    std::int32_t send(const std::uint8_t* data, std::uint32_t length) override;
    // An atom too large for any packet is an assertion failure; the call then fails with -22
    // and the rest of the buffer is not sent.
    std::int32_t sendBuffer(const ProtocolBufferPtr& buffer) override;
    ProtocolBufferPtr getBuffer() override { return pool_.acquire(); }
    std::int32_t setFlags(std::uint16_t flags) override;
    std::int32_t endTransaction() override { return 0; }
    std::int32_t flush() override;
    std::int32_t asyncFlush(const sys::FlushToken& token) override;

private:
    // The tests' view of its state.
    friend struct DirectUsbOutStreamTestAccess;

    // send with the lock held.
    std::int32_t sendPacket(const std::uint8_t* data, std::uint32_t length);
    std::int32_t sendTrans(std::uint16_t flags);

    struct Trans {
        SessionSeq sessionSeq;
        std::uint32_t flags = 0;
    };

    sys::usb::AsyncWriter* writer_;
    std::uint8_t streamId_;
    Trans trans_;
    std::uint16_t currentFlags_ = 0;
    ProtocolBufferFifo pool_;
    sys::instrumentation::Counter64 bytesSent_;
    bool transSent_ = false;
    sys::CriticalSection lock_;
    std::int32_t alignmentMask_;
    std::unique_ptr<SessionIdPolicy> sessionPolicy_;
    EventRelay<sys::AsyncFlushEvent> flushRelay_;
};

} // namespace vx::nazo::vx3::transport
